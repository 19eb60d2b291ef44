'use strict';

// The in-memory data: databases of collections of documents, each document an
// ordered Map in insertion ("natural") order, with the unique `_id` index and
// the field indexes that lookups have asked for.

const { fail } = require('./errors');
const { FieldIndex } = require('./field_index');
const { formatValue, indexKey } = require('./values');

class Collection {
  constructor(database, name) {
    this.database = database;
    this.name = name;
    // { doc, view, seq }: a Set keeps insertion order and removes in constant time.
    this.entries = new Set();
    this.nextSeq = 0; // an entry's place in natural order, for ordering index lookups
    this.byId = new Map(); // indexKey(_id) -> entry
    this.fieldIndexes = new Map(); // field -> FieldIndex, made on first use
  }

  get namespace() {
    return `${this.database}.${this.name}`;
  }

  duplicateKey(id) {
    return fail('DuplicateKey',
      `E11000 duplicate key error collection: ${this.namespace} index: _id_ dup key: { _id: ${formatValue(id)} }`,
      { keyPattern: { _id: 1 }, keyValue: new Map([['_id', id]]) });
  }

  // Adds a document that already has its `_id` first.
  insert(doc) {
    const key = indexKey(doc.get('_id'));
    if (this.byId.has(key)) throw this.duplicateKey(doc.get('_id'));
    const entry = { doc, view: null, seq: this.nextSeq++ };
    this.entries.add(entry);
    this.byId.set(key, entry);
    for (const index of this.fieldIndexes.values()) index.add(entry);
    return entry;
  }

  // Swaps the document of an entry in place; its `_id` never changes.
  replace(entry, doc) {
    for (const index of this.fieldIndexes.values()) index.move(entry, doc);
    entry.doc = doc;
    entry.view = null;
  }

  remove(doomed) {
    for (const entry of doomed) {
      this.entries.delete(entry);
      this.byId.delete(indexKey(entry.doc.get('_id')));
      for (const index of this.fieldIndexes.values()) index.remove(entry);
    }
  }

  // The entries whose top-level `field` holds the value of index key `key`,
  // itself or inside an array, in natural order.
  lookup(field, key) {
    let index = this.fieldIndexes.get(field);
    if (!index) {
      index = new FieldIndex(field, this.entries);
      this.fieldIndexes.set(field, index);
    }
    return index.lookup(key);
  }
}

class Store {
  constructor() {
    this.databases = new Map(); // name -> Map(name -> Collection)
  }

  // The collection, or null when it doesn't exist and `create` is false.
  collection(database, name, create = false) {
    let collections = this.databases.get(database);
    if (!collections) {
      if (!create) return null;
      collections = new Map();
      this.databases.set(database, collections);
    }
    let collection = collections.get(name);
    if (!collection && create) {
      collection = new Collection(database, name);
      collections.set(name, collection);
    }
    return collection ?? null;
  }

  collections(database) {
    return [...(this.databases.get(database)?.values() ?? [])];
  }

  databaseNames() {
    return [...this.databases.keys()];
  }

  dropCollection(database, name) {
    const collections = this.databases.get(database);
    if (!collections?.delete(name)) return false;
    if (collections.size === 0) this.databases.delete(database);
    return true;
  }

  dropDatabase(database) {
    return this.databases.delete(database);
  }
}

module.exports = { Store };
