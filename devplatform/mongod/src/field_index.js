'use strict';

// Secondary indexes on top-level fields, so that a lookup by equality costs
// the same whatever the size of the collection. An index only narrows the
// entries a filter is tried on; the filter itself still decides. It may
// therefore hold more entries under a key than match, but never fewer.
// Only strings and ObjectIds are indexed: equality between numbers of
// different BSON types is left to the matcher.

const { ObjectId } = require('bson');
const { indexKey } = require('./values');

// The key a filter's equality value `{field: value}` is looked up by, or null
// when the value is not a plain string or ObjectId.
function equalityKey(value) {
  return typeof value === 'string' || value instanceof ObjectId ? indexKey(value) : null;
}

// The keys a stored value is found under. Equality also matches an array
// holding the value, at any depth of nesting as the matcher looks, so every
// element of an array counts too.
function storedKeys(value, keys = []) {
  if (Array.isArray(value)) {
    for (const item of value) storedKeys(item, keys);
  } else {
    const key = equalityKey(value);
    if (key !== null) keys.push(key);
  }
  return keys;
}

const sameKeys = (a, b) => a.length === b.length && a.every((key, i) => key === b[i]);

// The entries under one key, handed out in natural order (by `seq`). New
// entries arrive in that order; an update that moves an older entry here
// marks the bucket for one sort before its next read.
class Bucket {
  constructor() {
    this.entries = new Set();
    this.lastSeq = -1;
    this.sorted = true;
  }

  get size() {
    return this.entries.size;
  }

  add(entry) {
    if (entry.seq < this.lastSeq) this.sorted = false;
    else this.lastSeq = entry.seq;
    this.entries.add(entry);
  }

  delete(entry) {
    this.entries.delete(entry);
  }

  inNaturalOrder() {
    if (!this.sorted) {
      this.entries = new Set([...this.entries].sort((a, b) => a.seq - b.seq));
      this.sorted = true;
    }
    return this.entries;
  }
}

class FieldIndex {
  // Indexes `entries` (in natural order) by their value of `field`.
  constructor(field, entries) {
    this.field = field;
    this.buckets = new Map(); // key -> Bucket
    for (const entry of entries) this.add(entry);
  }

  keysOf(doc) {
    return storedKeys(doc.get(this.field));
  }

  add(entry, keys = this.keysOf(entry.doc)) {
    for (const key of keys) {
      let bucket = this.buckets.get(key);
      if (!bucket) {
        bucket = new Bucket();
        this.buckets.set(key, bucket);
      }
      bucket.add(entry);
    }
  }

  remove(entry, keys = this.keysOf(entry.doc)) {
    for (const key of keys) {
      const bucket = this.buckets.get(key);
      if (!bucket) continue; // an array holding the same value twice
      bucket.delete(entry);
      if (bucket.size === 0) this.buckets.delete(key);
    }
  }

  // Called before an entry's document becomes `doc`. Most updates leave the
  // field alone, and then the entry keeps its place.
  move(entry, doc) {
    const before = this.keysOf(entry.doc);
    const after = this.keysOf(doc);
    if (sameKeys(before, after)) return;
    this.remove(entry, before);
    this.add(entry, after);
  }

  // The entries stored under `key`: a Set in natural order, with its size.
  lookup(key) {
    const bucket = this.buckets.get(key);
    return bucket ? bucket.inNaturalOrder() : new Set();
  }
}

module.exports = { FieldIndex, equalityKey, storedKeys };
