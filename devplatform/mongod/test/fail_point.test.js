'use strict';

// The failCommand fail point through MongoDB's official Node.js driver: only
// with --enable-test-commands, only the named commands on the named
// namespace, as many times as asked, and nothing stored by a failed write.

const { after, before, test } = require('node:test');
const assert = require('node:assert/strict');
const { requireInstalledPackages, startStandin } = require('./standin');

requireInstalledPackages();
const { MongoClient } = require('mongodb');

const MESSAGE = "Failing command via 'failCommand' failpoint";

let standin;
let client;

before(async () => {
  standin = await startStandin({ testCommands: true });
  client = new MongoClient(standin.uri(), { serverSelectionTimeoutMS: 5000, retryReads: false, retryWrites: false });
  await client.connect();
});

after(async () => {
  await client?.close();
  await standin?.stop();
});

const admin = () => client.db('admin');
const configure = (mode, data) => admin().command({ configureFailPoint: 'failCommand', mode, ...(data && { data }) });

test('without --enable-test-commands there is no such command', async () => {
  const plain = await startStandin();
  const other = new MongoClient(plain.uri(), { serverSelectionTimeoutMS: 5000 });
  try {
    await assert.rejects(other.db('admin').command({ configureFailPoint: 'failCommand', mode: 'off' }),
      (err) => err.code === 59 && err.codeName === 'CommandNotFound');
  } finally {
    await other.close();
    await plain.stop();
  }
});

test('a lookup on the named namespace fails as many times as asked, others run', async () => {
  const wanted = client.db('shop').collection('orders');
  const other = client.db('shop').collection('items');
  await wanted.insertOne({ _id: 1 });
  assert.deepEqual(await configure({ times: 1 }, { failCommands: ['find'], errorCode: 2, namespace: 'shop.orders' }),
    { count: 0, ok: 1 });
  assert.equal(await other.findOne({ _id: 1 }), null);
  await assert.rejects(wanted.findOne({ _id: 1 }), (err) => err.code === 2 && err.codeName === 'BadValue' &&
    err.message === MESSAGE);
  assert.deepEqual(await wanted.findOne({ _id: 1 }), { _id: 1 });
  assert.equal((await configure('off')).count, 1);
});

test('a failed insert stores nothing, until the fail point is off', async () => {
  const items = client.db('shop').collection('failed_inserts');
  await configure('alwaysOn', { failCommands: ['insert'], errorCode: 1 });
  for (const id of [1, 2]) {
    await assert.rejects(items.insertOne({ _id: id }), (err) => err.code === 1 && err.message === MESSAGE);
  }
  await configure('off');
  await items.insertOne({ _id: 3 });
  assert.deepEqual(await items.find().toArray(), [{ _id: 3 }]);
});

test('what it cannot do is refused', async () => {
  const refusals = [
    [{ configureFailPoint: 'failCommand', mode: 'alwaysOn', data: { failCommands: ['find'], errorCode: 2,
      closeConnection: true } }, /data.closeConnection is not supported/],
    [{ configureFailPoint: 'failCommand', mode: 'alwaysOn', data: { errorCode: 2 } }, /data.failCommands/],
    [{ configureFailPoint: 'failCommand', mode: 'alwaysOn', data: { failCommands: ['find'] } }, /data.errorCode/],
    [{ configureFailPoint: 'failCommand', mode: 'sometimes' }, /mode must be/],
    [{ configureFailPoint: 'hangBeforeReply', mode: 'off' }, /Cannot find failpoint named hangBeforeReply/],
  ];
  for (const [command, message] of refusals) {
    await assert.rejects(admin().command(command), (err) => err.code === 2 && message.test(err.message));
  }
  await assert.rejects(client.db('shop').command({ configureFailPoint: 'failCommand', mode: 'off' }),
    (err) => err.code === 13);
  // Nothing refused was set: finds run.
  assert.equal(await client.db('shop').collection('items').findOne({}), null);
});
