#!/usr/bin/env node
'use strict';

// Puts the local platform into the state of a freshly installed console:
// every database the importer writes to starts empty except for the accounts
// and their settings in "qel", Redis holds cached registration codes, and the
// two vpack buckets are empty. Running it again gives the same state.

const { runCommand } = require('./src/command_line');
const { consoleVersion } = require('./src/console_version');
const fresh = require('./src/fresh_installation');
const { readInstallation } = require('./src/installation_files');
const { connectMongo, connectRedis, objectStore } = require('./src/target');

const USAGE = `usage: devplatform/seed/seed.js [--target-version V] [connection options]
  --target-version V   the console release being imitated: before 10.0.2508 the
                       mail settings are stored in the older form (default: the
                       version the console's well-known endpoint names)`;

async function seedDatabases(mongo, targetVersion) {
  for (const name of fresh.TARGET_DATABASES) await mongo.db(name).dropDatabase();
  const qel = mongo.db('qel');
  for (const [collection, documents] of Object.entries(fresh.qelDocuments(targetVersion))) {
    await qel.collection(collection).insertMany(documents);
  }
}

async function seedCache(redis) {
  await redis.command('FLUSHDB');
  for (const [key, value] of Object.entries(fresh.REDIS_KEYS)) await redis.command('SET', key, value);
}

async function emptyBuckets(store) {
  let removed = 0;
  for (const bucket of fresh.BUCKETS) {
    for (const object of await store.listObjects(bucket)) {
      await store.deleteObject(bucket, object.key);
      removed += 1;
    }
  }
  return removed;
}

runCommand('seed', { 'target-version': { type: 'string' } }, USAGE, async (options) => {
  const targetVersion = options['target-version'] ?? (await consoleVersion(options['base-url']));
  const installation = readInstallation(process.cwd());
  const newerForm = fresh.usesNewerMailForm(targetVersion);

  const mongo = await connectMongo(installation, options.mongo);
  try {
    await seedDatabases(mongo, targetVersion);
  } finally {
    await mongo.close();
  }
  const redis = await connectRedis(options.redis);
  try {
    await seedCache(redis);
  } finally {
    redis.close();
  }
  const removed = await emptyBuckets(objectStore(installation, options['base-url']));

  process.stdout.write(
    [
      `Seeded a fresh ${targetVersion} installation:`,
      `  root account ${fresh.ROOT_ACCOUNT_ID} and one more account, registration code ${fresh.ROOT_REGCODE}`,
      `  empty mail settings in the ${newerForm ? 'newer' : 'older'} form, option current_ip,` +
        ` device API ${fresh.DEVICE_API.server_url} and ${fresh.DEVICE_API.instance_url}`,
      `  ${Object.keys(fresh.REDIS_KEYS).length} Redis keys, empty buckets ${fresh.BUCKETS.join(' and ')}` +
        (removed ? ` (${removed} objects removed)` : ''),
      '',
    ].join('\n'),
  );
});
