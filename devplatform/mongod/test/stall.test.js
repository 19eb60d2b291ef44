'use strict';

// The stall that the benchmarks' memory rows use: after the first data
// commands, every data command waits until the stall is over, once; ping and
// the handshake go on answering.

const { after, before, test } = require('node:test');
const assert = require('node:assert/strict');
const { requireInstalledPackages, startStandin } = require('./standin');

requireInstalledPackages();
const { MongoClient } = require('mongodb');

// Long enough that a loaded machine's own slowness cannot pass for it.
const STALL_MS = 800;

let standin;
let client;

before(async () => {
  standin = await startStandin({ stall: { afterCommands: 2, ms: STALL_MS } });
  client = new MongoClient(standin.uri(), { serverSelectionTimeoutMS: 5000, maxPoolSize: 4 });
  await client.connect();
});

after(async () => {
  await client?.close();
  await standin?.stop();
});

async function elapsedMs(work) {
  const start = process.hrtime.bigint();
  await work();
  return Number(process.hrtime.bigint() - start) / 1e6;
}

test('the commands after the first ones wait for the stall together, once', async () => {
  const items = client.db('stall').collection('items');
  assert.ok(await elapsedMs(() => items.insertOne({ _id: 1 })) < STALL_MS);
  assert.ok(await elapsedMs(() => items.insertOne({ _id: 2 })) < STALL_MS);
  let pinged = Infinity;
  const stalled = await elapsedMs(async () => {
    const both = Promise.all([items.insertOne({ _id: 3 }), items.findOne({ _id: 1 })]);
    pinged = await elapsedMs(() => client.db('admin').command({ ping: 1 }));
    await both;
  });
  assert.ok(stalled >= STALL_MS * 0.95, `the stalled commands took ${stalled} ms`);
  assert.ok(stalled < 2 * STALL_MS, `two stalled commands took ${stalled} ms: they waited in turn`);
  assert.ok(pinged < STALL_MS, `ping took ${pinged} ms during the stall`);
  assert.ok(await elapsedMs(() => items.insertOne({ _id: 4 })) < STALL_MS);
  assert.equal(await items.countDocuments(), 4);
});

test('a stall of a length that is not a number is refused at start', async () => {
  await assert.rejects(startStandin({ stall: { afterCommands: 2, ms: 'soon' } }), /--stall-after must be/);
});
