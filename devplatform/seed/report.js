#!/usr/bin/env node
'use strict';

// Prints what an import left in the local platform: registration code, mail
// settings (never a password), server address and device API, inventory
// counts and the objects in the vpack buckets.

const { runCommand } = require('./src/command_line');
const { readInstallation } = require('./src/installation_files');
const { targetReport } = require('./src/target_report');
const { connectMongo, connectRedis, objectStore } = require('./src/target');

const USAGE = 'usage: devplatform/seed/report.js [connection options]';

runCommand('report', {}, USAGE, async (options) => {
  const installation = readInstallation(process.cwd());
  const mongo = await connectMongo(installation, options.mongo);
  let redis;
  try {
    redis = await connectRedis(options.redis);
    const store = objectStore(installation, options['base-url']);
    process.stdout.write(await targetReport({ mongo, redis, store }));
  } finally {
    redis?.close();
    await mongo.close();
  }
});
