'use strict';

// Lookups through the field indexes (equalities, `$in` and `$or`) give
// exactly what trying the filter on every document gives, in natural order
// and within a limit (plain equalities by a shortcut of their own, the rest
// by mingo's query), while inserts, upserts, updates, replacements, deletes
// and drops change the collection under indexes that earlier lookups built.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { requireInstalledPackages } = require('./standin');

requireInstalledPackages();
const { BSONRegExp, Double, Int32, ObjectId } = require('bson');
const { drop } = require('../src/commands/catalog');
const { deleteCommand, insert, update } = require('../src/commands/write');
const { compileQuery } = require('../src/matcher');
const { selectEntries } = require('../src/query');
const { Store } = require('../src/store');

// Commands and filters arrive as ordered Maps; plain objects here become Maps.
function toMap(value) {
  if (Array.isArray(value)) return value.map(toMap);
  if (value === null || typeof value !== 'object' || Object.getPrototypeOf(value) !== Object.prototype) return value;
  return new Map(Object.entries(value).map(([key, item]) => [key, toMap(item)]));
}

const D2 = new ObjectId();
const INSTANCE = new ObjectId();

// Every filter is checked after every step; `expect` of a step names the
// results that step is about, by filter name.
const FILTERS = {
  'acc a': { acc: 'a' },
  'acc b': { acc: 'b' },
  'acc c': { acc: 'c' },
  'acc a, dep x': { acc: 'a', dep: 'x' },
  'dep x': { dep: 'x' },
  'dep y': { dep: 'y' },
  'id d1': { _id: 'd1' },
  'id d2': { _id: D2 },
  'inst ObjectId': { inst: INSTANCE },
  'inst as text': { inst: INSTANCE.toHexString() },
  'tags t1': { tags: 't1' },
  'tags t2': { tags: 't2' },
  'tags t3': { tags: 't3' },
  'tags t9': { tags: 't9' },
  'n number': { n: 1 },
  'acc $eq': { acc: { $eq: 'a' } },
  'acc regex': { acc: new BSONRegExp('^a$', '') },
  'acc a with $where': { acc: 'a', $where: 'this.dep == "x"' },
  '$where alone': { $where: 'this.acc == "a"' },
  'dotted path': { 'sub.k': 'v' },
  'a document as text': { sub: 'v' },
  '$or': { $or: [{ acc: 'b' }, { dep: 'y' }] },
  '$or of pairs, overlapping': { $or: [{ acc: 'a', dep: 'x' }, { acc: 'b', dep: 'x' }, { acc: 'a', dep: 'x' }] },
  '$or with an unindexed branch': { $or: [{ acc: 'b' }, { n: 1 }] },
  '$or beside an equality': { acc: 'a', $or: [{ dep: 'x' }, { dep: 'z' }] },
  '$or of $in and _id': { $or: [{ dep: { $in: ['y', 'z'] } }, { _id: 'd1' }] },
  'acc $in': { acc: { $in: ['b', 'c'] } },
  'tags $in, arrays nested': { tags: { $in: ['t3', 't2'] } },
  'inst $in ObjectId and text': { inst: { $in: [INSTANCE, INSTANCE.toHexString()] } },
  'acc $in with a regex': { acc: { $in: [new BSONRegExp('^b$', ''), 'c'] } },
  'acc $in nothing': { acc: { $in: [] } },
  'acc a, n exists': { acc: 'a', n: { $exists: true } },
  'acc nobody': { acc: 'nobody' },
};

const STEPS = [
  {
    name: 'first inserts, indexes built by the lookups that follow',
    run: (db) => db.insert(
      { _id: 'd1', acc: 'a', dep: 'x', tags: ['t1', 't2'] },
      { _id: D2, acc: 'a', dep: 'y', inst: INSTANCE, sub: { k: 'v' } },
      { _id: 'd3', acc: 'b', dep: 'x', tags: [['t3']], n: new Double(1) },
      { _id: 'd4', acc: 'a', dep: 'x', n: new Int32(1) },
      { _id: 'd5', acc: 'a', dep: 'z', tags: 't1' },
    ),
    expect: {
      'acc a': ['d1', String(D2), 'd4', 'd5'],
      'acc a, dep x': ['d1', 'd4'],
      'inst ObjectId': [String(D2)],
      'inst as text': [],
      'tags t1': ['d1', 'd5'],
      'tags t3': ['d3'],
      'n number': ['d3', 'd4'],
      'acc a with $where': ['d1', 'd4'],
      '$or of pairs, overlapping': ['d1', 'd3', 'd4'],
      '$or with an unindexed branch': ['d3', 'd4'],
      '$or beside an equality': ['d1', 'd4', 'd5'],
      '$or of $in and _id': ['d1', String(D2), 'd5'],
      'acc $in': ['d3'],
      'tags $in, arrays nested': ['d1'],
      'inst $in ObjectId and text': [String(D2)],
      'acc $in nothing': [],
      'a document as text': [],
    },
  },
  {
    name: 'an update moves d1 from dep x to dep y, behind d2 in its new bucket',
    run: (db) => db.update({ q: { _id: 'd1' }, u: { $set: { dep: 'y' } } }),
    expect: {
      'dep x': ['d3', 'd4'], 'dep y': ['d1', String(D2)], 'acc a, dep x': ['d4'],
      '$or of $in and _id': ['d1', String(D2), 'd5'],
    },
  },
  {
    name: 'an upsert inserts, then the same upsert changes the array it wrote',
    run: (db) => {
      db.update({ q: { acc: 'c', dep: 'x' }, u: { $set: { tags: ['t1'] }, $setOnInsert: { _id: 'u1' } }, upsert: true });
      db.update({ q: { acc: 'c', dep: 'x' }, u: { $set: { tags: ['t9'] } }, upsert: true });
    },
    expect: { 'acc c': ['u1'], 'dep x': ['d3', 'd4', 'u1'], 'tags t1': ['d1', 'd5'], 'tags t9': ['u1'] },
  },
  {
    name: 'a replacement drops the fields it leaves out',
    run: (db) => db.update({ q: { _id: 'd5' }, u: { acc: 'b' } }),
    expect: { 'acc a': ['d1', String(D2), 'd4'], 'acc b': ['d3', 'd5'], 'tags t1': ['d1'] },
  },
  {
    name: 'an array of an older document swaps its second element for a nested one',
    run: (db) => db.update({ q: { _id: 'd1' }, u: { $set: { tags: ['t1', ['t3']] } } }),
    expect: { 'tags t2': [], 'tags t3': ['d1', 'd3'], 'tags t1': ['d1'] },
  },
  {
    name: 'deletes of one and of many',
    run: (db) => {
      db.delete({ q: { _id: 'd4' }, limit: 1 });
      db.delete({ q: { acc: 'b' }, limit: 0 });
    },
    expect: { 'acc a': ['d1', String(D2)], 'acc b': [], 'dep x': ['u1'], 'n number': [], 'id d1': ['d1'] },
  },
  {
    name: 'a deleted _id inserted again comes last',
    run: (db) => db.insert({ _id: 'd4', acc: 'a', dep: 'x' }),
    expect: { 'acc a': ['d1', String(D2), 'd4'], 'dep x': ['u1', 'd4'], 'acc a, dep x': ['d4'] },
  },
  {
    name: 'a dropped collection made again starts without the old documents',
    run: (db) => {
      db.drop();
      db.insert({ _id: 'd1', acc: 'z', tags: 't1' });
    },
    expect: { 'acc a': [], 'id d1': ['d1'], 'id d2': [], 'tags t1': ['d1'], 'dep x': [] },
  },
];

// One collection driven through the command functions, as the server runs them.
function testDatabase() {
  const ctx = { store: new Store(), db: 'shop' };
  const run = (command, cmd) => {
    const reply = command(toMap(cmd), ctx);
    assert.equal(reply.writeErrors, undefined, JSON.stringify(reply.writeErrors));
  };
  return {
    collection: () => ctx.store.collection('shop', 'items'),
    insert: (...documents) => run(insert, { insert: 'items', documents }),
    update: (statement) => run(update, { update: 'items', updates: [statement] }),
    delete: (statement) => run(deleteCommand, { delete: 'items', deletes: [statement] }),
    drop: () => drop(toMap({ drop: 'items' }), ctx),
  };
}

const ids = (entries) => entries.map((entry) => String(entry.doc.get('_id')));

// Mingo's own query tried on every entry, without the index or the
// matcher's shortcut for plain equalities.
function fullScan(collection, filter) {
  const matches = compileQuery(filter);
  return [...collection.entries].filter(matches);
}

test('index lookups equal a full scan after every kind of change', () => {
  const db = testDatabase();
  for (const step of STEPS) {
    step.run(db);
    const collection = db.collection();
    for (const [name, plain] of Object.entries(FILTERS)) {
      const filter = toMap(plain);
      const scanned = ids(fullScan(collection, filter));
      const context = `${step.name}: ${name}`;
      if (name in step.expect) assert.deepEqual(scanned, step.expect[name], context);
      assert.deepEqual(ids(selectEntries(collection, filter)), scanned, context);
      for (const limit of [1, 2]) {
        assert.deepEqual(ids(selectEntries(collection, filter, limit)), scanned.slice(0, limit), `${context}, limit ${limit}`);
      }
    }
  }
});
