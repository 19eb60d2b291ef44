'use strict';

// The per-command delay that benchmarks use to model a replica set's round
// trips: data commands wait, the handshake and ping do not, and connections
// wait side by side rather than in turn. And the stall of the benchmarks'
// memory rows: after the first data commands, every data command waits until
// the stall is over, once, while ping goes on answering.

const { after, before, describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { requireInstalledPackages, startStandin } = require('./standin');

requireInstalledPackages();
const { MongoClient } = require('mongodb');

// Long enough that a loaded machine's own slowness cannot pass for them.
const DELAY_MS = 600;
const STALL_MS = 800;

let standin;
let client;

before(async () => {
  standin = await startStandin({ commandDelayMs: DELAY_MS });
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

test('every data command, refused or not, is answered after the delay', async () => {
  const items = client.db('delay').collection('items');
  assert.ok(await elapsedMs(() => items.insertOne({ _id: 1 })) >= DELAY_MS);
  assert.ok(await elapsedMs(() => items.findOne({ _id: 1 })) >= DELAY_MS);
  const refused = await elapsedMs(() => items.insertOne({ _id: 1 }).catch((err) => assert.equal(err.code, 11000)));
  assert.ok(refused >= DELAY_MS);
});

test('ping is not delayed', async () => {
  assert.ok(await elapsedMs(() => client.db('admin').command({ ping: 1 })) < DELAY_MS);
});

test('connections wait side by side', async () => {
  const items = client.db('delay').collection('parallel');
  const four = await elapsedMs(() => Promise.all([1, 2, 3, 4].map((id) => items.insertOne({ _id: id }))));
  assert.ok(four >= DELAY_MS);
  assert.ok(four < 4 * DELAY_MS, `four inserts on four connections took ${four} ms`);
});

test('a negative, non-numeric or overlong delay is refused at start', async () => {
  for (const bad of ['-1', 'soon', '3600001', '2147483648']) {
    await assert.rejects(startStandin({ commandDelayMs: bad }), /--command-delay-ms must be a number/);
  }
});

describe('a stall', () => {
  const stalled = {};

  before(async () => {
    stalled.standin = await startStandin({ stall: { afterCommands: 2, ms: STALL_MS } });
    stalled.client = new MongoClient(stalled.standin.uri(), { serverSelectionTimeoutMS: 5000, maxPoolSize: 4 });
    await stalled.client.connect();
  });

  after(async () => {
    await stalled.client?.close();
    await stalled.standin?.stop();
  });

  test('the commands after the first ones wait for the stall together, once', async () => {
    const items = stalled.client.db('stall').collection('items');
    assert.ok(await elapsedMs(() => items.insertOne({ _id: 1 })) < STALL_MS);
    assert.ok(await elapsedMs(() => items.insertOne({ _id: 2 })) < STALL_MS);
    let pinged = Infinity;
    const took = await elapsedMs(async () => {
      const both = Promise.all([items.insertOne({ _id: 3 }), items.findOne({ _id: 1 })]);
      pinged = await elapsedMs(() => stalled.client.db('admin').command({ ping: 1 }));
      await both;
    });
    assert.ok(took >= STALL_MS * 0.95, `the stalled commands took ${took} ms`);
    assert.ok(took < 2 * STALL_MS, `two stalled commands took ${took} ms: they waited in turn`);
    assert.ok(pinged < STALL_MS, `ping took ${pinged} ms during the stall`);
    assert.ok(await elapsedMs(() => items.insertOne({ _id: 4 })) < STALL_MS);
    assert.equal(await items.countDocuments(), 4);
  });

  test('a stall of a length that is not a number, or overlong, is refused at start', async () => {
    for (const bad of ['soon', '3600001']) {
      await assert.rejects(startStandin({ stall: { afterCommands: 2, ms: bad } }), /--stall-after must be/);
    }
  });
});
