'use strict';

// The stand-in against MongoDB's official Node.js driver, over TLS with
// SCRAM-SHA-256, doing what the importers do.

const { after, before, describe, test } = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const { makeCertificates, requireInstalledPackages, startStandin } = require('./standin');

requireInstalledPackages();
const { BSON, Code, Double, Int32, Long, MongoClient, ObjectId } = require('mongodb');

const CLIENT_OPTIONS = {
  serverApi: { version: '1' },
  readConcern: { level: 'majority' },
  writeConcern: { w: 'majority' },
  retryWrites: false,
  serverSelectionTimeoutMS: 5000,
};
const RAW = { promoteValues: false, promoteLongs: false };

describe('stand-in over TLS with SCRAM-SHA-256', () => {
  let certificates;
  let standin;
  let client;
  let db;
  let commandLog;

  const loggedCommands = () => fs.readFileSync(commandLog, 'utf8').trim().split('\n').map((line) => JSON.parse(line));

  before(async () => {
    certificates = makeCertificates();
    commandLog = path.join(certificates.dir, 'commands.jsonl');
    standin = await startStandin({ certificates, commandLog });
    client = new MongoClient(standin.uri(), CLIENT_OPTIONS);
    await client.connect();
    db = client.db('standin_test');
  });

  after(async () => {
    await client?.close();
    await standin?.stop();
    certificates?.remove();
  });

  test('documents keep their exact BSON types and key order', async () => {
    const doc = {
      _id: new ObjectId(),
      int32: new Int32(7),
      int64: Long.fromString('9007199254740993'),
      wholeDouble: new Double(2),
      when: new Date(Date.UTC(2024, 0, 2, 3, 4, 5, 6)),
      nothing: null,
      nested: { b: new Int32(1), a: [new Int32(1), 'two', { 10: 'ten', 9: 'nine' }] },
    };
    await db.collection('types').insertOne(doc);
    const found = await db.collection('types').findOne({ _id: doc._id }, RAW);
    assert.deepEqual(BSON.serialize(found), BSON.serialize(doc));
  });

  test('an insert without _id gets a new ObjectId as its first key', async () => {
    await db.collection('ids').insertOne({ name: 'x' }, { forceServerObjectId: true });
    const found = await db.collection('ids').findOne({ name: 'x' });
    assert.deepEqual(Object.keys(found), ['_id', 'name']);
    assert.ok(found._id instanceof ObjectId);
  });

  test('results beyond the first batch come through getMore, and cursors can be killed', async () => {
    const items = db.collection('many');
    await items.insertMany(Array.from({ length: 250 }, (_, i) => ({ i })));
    const all = await items.find({}).toArray();
    assert.deepEqual(all.map((d) => d.i), Array.from({ length: 250 }, (_, i) => i));

    const inBatches = await items.find({ i: { $gte: 50 } }, { batchSize: 50 }).toArray();
    assert.equal(inBatches.length, 200);
    const cursor = items.find({}, { batchSize: 10 });
    await cursor.next();
    await cursor.close();

    const log = loggedCommands().filter((c) => c.collection === 'many').map((c) => c.operation);
    // 250 = 101 + 149: one getMore; 200 in batches of 50: three; then the killed cursor.
    assert.deepEqual(log, ['insert', 'find', 'getMore', 'find', 'getMore', 'getMore', 'getMore', 'find', 'killCursors']);
    await assert.rejects(db.command({ getMore: Long.fromNumber(12345), collection: 'many' }), { code: 43 });
  });

  test('find honours limit, skip, sort and projection', async () => {
    const items = db.collection('many');
    const found = await items.find({ i: { $lt: 10 } }, { sort: { i: -1 }, skip: 2, limit: 3, projection: { _id: 0, i: 1 } }).toArray();
    assert.deepEqual(found, [{ i: 7 }, { i: 6 }, { i: 5 }]);
  });

  test('an upsert seeds the filter fields and $set appends new keys in name order', async () => {
    const settings = db.collection('settings');
    const upsert = await settings.updateOne(
      { owner: 'acme', 'site.id': 7 },
      { $set: { zeta: 1, alpha: 2, 'nested.b': 1, 'nested.a': 2 } },
      { upsert: true },
    );
    assert.equal(upsert.upsertedCount, 1);
    assert.ok(upsert.upsertedId instanceof ObjectId);
    let stored = await settings.findOne({ _id: upsert.upsertedId });
    assert.deepEqual(stored, { _id: upsert.upsertedId, owner: 'acme', site: { id: 7 }, alpha: 2, nested: { a: 2, b: 1 }, zeta: 1 });
    assert.deepEqual(Object.keys(stored), ['_id', 'owner', 'site', 'alpha', 'nested', 'zeta']);
    assert.deepEqual(Object.keys(stored.nested), ['a', 'b']);

    const change = { $set: { owner: 'acme2', beta: 1, 'site.name': 'x' } };
    const first = await settings.updateOne({ _id: upsert.upsertedId }, change);
    assert.deepEqual([first.matchedCount, first.modifiedCount, first.upsertedCount], [1, 1, 0]);
    stored = await settings.findOne({ _id: upsert.upsertedId });
    assert.deepEqual(Object.keys(stored), ['_id', 'owner', 'site', 'alpha', 'nested', 'zeta', 'beta']);
    assert.deepEqual(stored.site, { id: 7, name: 'x' });
    const again = await settings.updateOne({ _id: upsert.upsertedId }, change);
    assert.deepEqual([again.matchedCount, again.modifiedCount], [1, 0]);

    const withId = await settings.updateOne({ _id: 'fixed' }, { $set: { v: 1 } }, { upsert: true });
    assert.equal(withId.upsertedId, 'fixed');
    const replaced = await settings.replaceOne({ _id: 'fixed' }, { w: 2, v: 3 });
    assert.equal(replaced.modifiedCount, 1);
    assert.deepEqual(await settings.findOne({ _id: 'fixed' }), { _id: 'fixed', w: 2, v: 3 });

    const typed = await settings.findOne({ _id: 'fixed' }, RAW);
    assert.ok(typed.v instanceof Int32);
    await settings.updateOne({ _id: 'fixed' }, { $set: { v: new Double(3) } });
    assert.ok((await settings.findOne({ _id: 'fixed' }, RAW)).v instanceof Double, '$set of an equal double changes the type');
  });

  test('updates the server refuses fail with its codes and leave the document as it was', async () => {
    const docs = db.collection('refused');
    await docs.insertOne({ _id: 1, scalar: 5, list: [1, 2] });
    const cases = [
      { update: { $set: { _id: 2 } }, code: 66, message: "Performing an update on the path '_id' would modify the immutable field '_id'" },
      { update: { $set: { 'scalar.x': 1 } }, code: 28, message: "Cannot create field 'x' in element {scalar: 5}" },
      { update: { $set: { 'list.x': 1 } }, code: 28, message: "Cannot create field 'x' in element {list: [ 1, 2 ]}" },
      { update: { $set: { a: 1, 'a.b': 2 } }, code: 40, message: "Updating the path 'a.b' would create a conflict at 'a'" },
    ];
    for (const { update, code, message } of cases) {
      await assert.rejects(docs.updateOne({ _id: 1 }, update), { code, message }, JSON.stringify(update));
    }
    await assert.rejects(docs.replaceOne({ _id: 1 }, { _id: 3, x: 1 }), { code: 66 });
    assert.deepEqual(await docs.findOne({ _id: 1 }), { _id: 1, scalar: 5, list: [1, 2] });
  });

  test('an ordered insert stops at a duplicate _id and keeps what came before', async () => {
    const docs = db.collection('dups');
    await assert.rejects(docs.insertMany([{ _id: 'a' }, { _id: 'b' }, { _id: 'a' }, { _id: 'c' }]), (err) => {
      assert.equal(err.code, 11000);
      assert.equal(err.writeErrors[0].index, 2);
      assert.equal(err.writeErrors[0].errmsg,
        'E11000 duplicate key error collection: standin_test.dups index: _id_ dup key: { _id: "a" }');
      return true;
    });
    assert.deepEqual((await docs.find({}).toArray()).map((d) => d._id), ['a', 'b']);
    await assert.rejects(docs.insertMany([{ _id: 'b' }, { _id: 'd' }], { ordered: false }), { code: 11000 });
    assert.deepEqual((await docs.find({}).toArray()).map((d) => d._id), ['a', 'b', 'd']);
  });

  test('$where runs expressions and functions with the document as this', async () => {
    const accounts = db.collection('accounts');
    await accounts.insertMany([
      { _id: 'a1', account_default: 'a0', n: new Int32(1) },
      { _id: 'root', account_default: 'root', n: new Int32(2) },
    ]);
    const cases = [
      'this._id == this.account_default',
      'function () { return this._id == this.account_default; };',
      new Code('function () { return obj._id === obj.account_default; }'),
      'var wanted = this.account_default; this._id == wanted',
      'return this.n > 1',
    ];
    for (const where of cases) {
      const found = await accounts.find({ $where: where }).toArray();
      assert.deepEqual(found.map((d) => d._id), ['root'], String(where));
    }
    await assert.rejects(accounts.findOne({ $where: 'this._id ==' }), { code: 139 });
  });

  test('deletes remove one or every match', async () => {
    const docs = db.collection('deletes');
    await docs.insertMany([{ k: 1 }, { k: 1 }, { k: 1 }, { k: 2 }]);
    assert.equal((await docs.deleteOne({ k: 1 })).deletedCount, 1);
    assert.equal((await docs.deleteMany({ k: 1 })).deletedCount, 2);
    assert.equal(await docs.countDocuments({}), 1);
  });

  test('collections and databases can be listed and dropped', async () => {
    const scratch = client.db('standin_scratch');
    await scratch.collection('one').insertOne({ x: 1 });
    const names = (await scratch.listCollections().toArray()).map((c) => c.name);
    assert.deepEqual(names, ['one']);
    const databases = (await client.db('admin').admin().listDatabases()).databases.map((d) => d.name);
    assert.ok(databases.includes('standin_scratch'));
    assert.equal(await scratch.collection('one').drop(), true);
    await scratch.dropDatabase();
    assert.deepEqual(await scratch.listCollections().toArray(), []);
  });

  test('an unknown command answers CommandNotFound', async () => {
    await assert.rejects(db.command({ frobnicate: 1 }), { code: 59, codeName: 'CommandNotFound' });
  });
});

describe('stand-in authentication', () => {
  let certificates;
  let standin;

  before(async () => {
    certificates = makeCertificates();
    standin = await startStandin({ certificates });
  });

  after(async () => {
    await standin?.stop();
    certificates?.remove();
  });

  test('a wrong password fails with code 18 and is never echoed', async () => {
    const client = new MongoClient(standin.uri('not-the-password'), CLIENT_OPTIONS);
    await assert.rejects(client.connect(), { code: 18, message: 'Authentication failed.' });
    await client.close();
    assert.ok(!standin.stderr().includes('not-the-password'));
  });

  test('without a login only the handshake and ping are answered', async () => {
    const uri = `mongodb://127.0.0.1:${standin.port}/?tls=true&tlsCAFile=${encodeURIComponent(certificates.caFile)}`;
    const client = new MongoClient(uri, CLIENT_OPTIONS);
    try {
      await client.connect();
      assert.deepEqual(await client.db('admin').command({ ping: 1 }), { ok: 1 });
      await assert.rejects(client.db('x').collection('y').findOne({}),
        { code: 13, message: 'command find requires authentication' });
    } finally {
      await client.close();
    }
  });

  test('a CA that did not sign the server certificate fails the connection', async () => {
    const uri = standin.uri().replace(encodeURIComponent(certificates.caFile), encodeURIComponent(certificates.otherCaFile));
    const client = new MongoClient(uri, { ...CLIENT_OPTIONS, serverSelectionTimeoutMS: 1500 });
    await assert.rejects(client.connect(), /certificate/);
    await client.close();
  });
});

// A connection that speaks the wire protocol by hand: OP_MSG, or OP_QUERY
// on admin.$cmd the way drivers open a connection without an API version.
class RawConnection {
  constructor(port) {
    this.nextRequestId = 100;
    this.received = Buffer.alloc(0);
    this.waiting = null;
    this.socket = net.connect(port, '127.0.0.1');
    this.socket.on('data', (chunk) => {
      this.received = Buffer.concat([this.received, chunk]);
      if (this.waiting && this.received.length >= 4 && this.received.length >= this.received.readInt32LE(0)) {
        const length = this.received.readInt32LE(0);
        const message = this.received.subarray(0, length);
        this.received = this.received.subarray(length);
        const resolve = this.waiting;
        this.waiting = null;
        resolve(message);
      }
    });
  }

  send(opCode, body) {
    const header = Buffer.alloc(16);
    const requestId = this.nextRequestId++;
    header.writeInt32LE(16 + body.length, 0);
    header.writeInt32LE(requestId, 4);
    header.writeInt32LE(opCode, 12);
    return new Promise((resolve) => {
      this.waiting = (message) => resolve({ requestId, message });
      this.socket.write(Buffer.concat([header, body]));
    });
  }

  async msg(command) {
    const { requestId, message } = await this.send(2013, Buffer.concat([Buffer.alloc(5), BSON.serialize(command)]));
    assert.equal(message.readInt32LE(8), requestId);
    assert.equal(message.readInt32LE(12), 2013);
    return BSON.deserialize(message.subarray(21), { promoteBuffers: true });
  }

  async query(command) {
    const skipAndReturn = Buffer.alloc(8);
    skipAndReturn.writeInt32LE(-1, 4);
    const body = Buffer.concat([Buffer.alloc(4), Buffer.from('admin.$cmd\0'), skipAndReturn, BSON.serialize(command)]);
    const { requestId, message } = await this.send(2004, body);
    return {
      responseTo: message.readInt32LE(8),
      requestId,
      opCode: message.readInt32LE(12),
      numberReturned: message.readInt32LE(32),
      doc: BSON.deserialize(message.subarray(36)),
    };
  }

  close() {
    this.socket.destroy();
  }
}

// The client side of SCRAM-SHA-256, enough to drive a conversation by hand.
function scramClient(user, password) {
  const hmac = (key, text) => crypto.createHmac('sha256', key).update(text).digest();
  const nonce = crypto.randomBytes(18).toString('base64');
  const clientFirstBare = `n=${user},r=${nonce}`;
  return {
    first: Buffer.from(`n,,${clientFirstBare}`),
    final(serverFirstBuffer) {
      const serverFirst = serverFirstBuffer.toString();
      const fields = Object.fromEntries(serverFirst.split(',').map((f) => [f[0], f.slice(2)]));
      const salted = crypto.pbkdf2Sync(password, Buffer.from(fields.s, 'base64'), Number(fields.i), 32, 'sha256');
      const clientKey = hmac(salted, 'Client Key');
      const withoutProof = `c=biws,r=${fields.r}`;
      const authMessage = `${clientFirstBare},${serverFirst},${withoutProof}`;
      const signature = hmac(crypto.createHash('sha256').update(clientKey).digest(), authMessage);
      const proof = Buffer.from(clientKey.map((b, i) => b ^ signature[i]));
      this.serverSignature = `v=${hmac(hmac(salted, 'Server Key'), authMessage).toString('base64')}`;
      return { salt: Buffer.from(fields.s, 'base64'), iterations: Number(fields.i), payload: Buffer.from(`${withoutProof},p=${proof.toString('base64')}`) };
    },
  };
}

describe('the wire protocol by hand', () => {
  let standin;
  let connection;

  before(async () => {
    standin = await startStandin();
  });

  after(async () => {
    await standin?.stop();
  });

  test('isMaster over OP_QUERY is answered as a standalone of wire version 17', async () => {
    connection = new RawConnection(standin.port);
    try {
      const reply = await connection.query({ isMaster: 1, saslSupportedMechs: 'admin.admin' });
      assert.deepEqual([reply.opCode, reply.responseTo, reply.numberReturned], [1, reply.requestId, 1]);
      assert.equal(reply.doc.ismaster, true);
      assert.equal(reply.doc.maxWireVersion, 17);
      assert.equal(reply.doc.minWireVersion, 0);
      assert.deepEqual(reply.doc.saslSupportedMechs, ['SCRAM-SHA-256']);
      assert.equal(reply.doc.setName, undefined);
      assert.equal(reply.doc.compression, undefined);

      const refused = await connection.query({ $query: { find: 'x' }, $readPreference: { mode: 'primary' } });
      assert.deepEqual([refused.doc.ok, refused.doc.code], [0, 13]);
    } finally {
      connection.close();
    }
  });

  test('SCRAM-SHA-256 by saslStart and saslContinue, with the final empty step', async () => {
    connection = new RawConnection(standin.port);
    try {
      const scram = scramClient('admin', standin.password);
      const started = await connection.msg({ saslStart: 1, mechanism: 'SCRAM-SHA-256', payload: scram.first, $db: 'admin' });
      assert.equal(started.done, false);
      const { salt, iterations, payload } = scram.final(started.payload);
      assert.deepEqual([salt.length, iterations], [28, 4096]);
      const proved = await connection.msg({ saslContinue: 1, conversationId: started.conversationId, payload, $db: 'admin' });
      assert.deepEqual([proved.ok, proved.done, proved.payload.toString()], [1, false, scram.serverSignature]);
      const done = await connection.msg({ saslContinue: 1, conversationId: started.conversationId, payload: Buffer.alloc(0), $db: 'admin' });
      assert.deepEqual([done.ok, done.done], [1, true]);
      assert.deepEqual(await connection.msg({ count: 'nothing', $db: 'db' }), { n: 0, ok: 1 });
    } finally {
      connection.close();
    }
  });
});
