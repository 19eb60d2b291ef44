'use strict';

// Server-side cursors: a result too large for one reply is handed out in
// batches through getMore. A cursor holds the remaining documents of its
// result as they were when the query ran.

const crypto = require('node:crypto');
const { Long } = require('bson');
const { encode } = require('./bson_codec');
const { fail } = require('./errors');

const DEFAULT_FIRST_BATCH = 101;
const MAX_BATCH_BYTES = 16 * 1024 * 1024;
const IDLE_TIMEOUT_MS = 10 * 60 * 1000;

// Takes documents from `docs` starting at `from` until `count` documents or
// the byte limit of a reply (but always at least one document).
function takeBatch(docs, from, count) {
  const batch = [];
  let bytes = 0;
  for (let i = from; i < docs.length && batch.length < count; i++) {
    const size = encode(docs[i]).length;
    if (batch.length > 0 && bytes + size > MAX_BATCH_BYTES) break;
    batch.push(docs[i]);
    bytes += size;
  }
  return batch;
}

function newCursorId() {
  const bytes = crypto.randomBytes(8);
  bytes[7] &= 0x7f; // positive
  const id = Long.fromBytesLE([...bytes]);
  return id.isZero() ? Long.ONE : id;
}

class Cursors {
  constructor() {
    this.open = new Map(); // id text -> { id, namespace, docs, position, lastUsed }
    this.sweeper = setInterval(() => this.sweep(), 60 * 1000).unref();
  }

  // The reply's `cursor` field for the first batch of a result.
  first(namespace, docs, batchSize = DEFAULT_FIRST_BATCH, singleBatch = false) {
    const batch = takeBatch(docs, 0, batchSize);
    let id = Long.ZERO;
    if (!singleBatch && batch.length < docs.length) {
      id = newCursorId();
      this.open.set(id.toString(), { id, namespace, docs, position: batch.length, lastUsed: Date.now() });
    }
    return { firstBatch: batch, id, ns: namespace };
  }

  // The reply's `cursor` field for a getMore.
  more(id, namespace, batchSize = Infinity) {
    const cursor = this.open.get(id.toString());
    if (!cursor) throw fail('CursorNotFound', `cursor id ${id.toString()} not found`);
    if (cursor.namespace !== namespace) {
      throw fail('Unauthorized', `Requested getMore on namespace '${namespace}', but cursor belongs to a different namespace ${cursor.namespace}`);
    }
    const batch = takeBatch(cursor.docs, cursor.position, batchSize || Infinity);
    cursor.position += batch.length;
    cursor.lastUsed = Date.now();
    if (cursor.position >= cursor.docs.length) {
      this.open.delete(id.toString());
      return { nextBatch: batch, id: Long.ZERO, ns: namespace };
    }
    return { nextBatch: batch, id: cursor.id, ns: namespace };
  }

  // Closes the cursors; returns which ids were open and which were not.
  kill(ids) {
    const killed = [];
    const notFound = [];
    for (const id of ids) (this.open.delete(id.toString()) ? killed : notFound).push(id);
    return { killed, notFound };
  }

  sweep() {
    const cutoff = Date.now() - IDLE_TIMEOUT_MS;
    for (const [key, cursor] of this.open) if (cursor.lastUsed < cutoff) this.open.delete(key);
  }

  close() {
    clearInterval(this.sweeper);
  }
}

module.exports = { Cursors };
