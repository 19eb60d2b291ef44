#!/usr/bin/env node
'use strict';

// Prints what an import left in the local platform: registration code, mail
// settings (never a password), server address and device API, inventory
// counts, the kiosk collections of the target's release and the objects in
// the vpack buckets.

const { runCommand } = require('./src/command_line');
const { consoleVersion } = require('./src/console_version');
const { readInstallation } = require('./src/installation_files');
const { targetReport } = require('./src/target_report');
const { connectMongo, connectRedis, objectStore } = require('./src/target');

const USAGE = `usage: devplatform/seed/report.js [--target-version V] [connection options]
  --target-version V   the console release whose kiosk collections are shown: before
                       10.0.2508 the older ones (default: the version the console's
                       well-known endpoint names)`;

runCommand('report', { 'target-version': { type: 'string' } }, USAGE, async (options) => {
  const targetVersion = options['target-version'] ?? (await consoleVersion(options['base-url']));
  const installation = readInstallation(process.cwd());
  const mongo = await connectMongo(installation, options.mongo);
  let redis;
  try {
    redis = await connectRedis(options.redis);
    const store = objectStore(installation, options['base-url']);
    process.stdout.write(await targetReport({ mongo, redis, store, targetVersion }));
  } finally {
    redis?.close();
    await mongo.close();
  }
});
