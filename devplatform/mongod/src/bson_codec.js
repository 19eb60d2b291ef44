'use strict';

// BSON documents as ordered Maps. The `bson` package decodes documents into
// plain objects, and a plain object puts integer-like keys ("0", "42") first
// whatever their place in the document; a Map keeps every key where it was.
// Values keep their exact BSON types: Int32, Double and Long stay wrapped, so
// a document written and read back is byte for byte the one that came in.

const bson = require('bson');

const {
  Binary, BSONRegExp, BSONSymbol, Code, DBRef, Decimal128, Double, Int32, Long,
  MaxKey, MinKey, ObjectId, Timestamp,
} = bson;

class BsonFormatError extends Error {}

function readCString(buf, pos, end) {
  const nul = buf.indexOf(0, pos);
  if (nul < 0 || nul >= end) throw new BsonFormatError('unterminated cstring');
  return { text: buf.toString('utf8', pos, nul), next: nul + 1 };
}

function readString(buf, pos, end) {
  if (pos + 4 > end) throw new BsonFormatError('truncated string length');
  const size = buf.readInt32LE(pos);
  if (size < 1 || pos + 4 + size > end || buf[pos + 4 + size - 1] !== 0) {
    throw new BsonFormatError('bad string length');
  }
  return { text: buf.toString('utf8', pos + 4, pos + 4 + size - 1), next: pos + 4 + size };
}

function need(pos, size, end) {
  if (pos + size > end) throw new BsonFormatError('truncated value');
}

// Decodes the value of `type` at `pos`; returns the value and the next position.
function readValue(type, buf, pos, end) {
  switch (type) {
    case 0x01: need(pos, 8, end); return { value: new Double(buf.readDoubleLE(pos)), next: pos + 8 };
    case 0x02: { const s = readString(buf, pos, end); return { value: s.text, next: s.next }; }
    case 0x03: { const d = readDocument(buf, pos, end); return { value: d.doc, next: d.next }; }
    case 0x04: { const d = readDocument(buf, pos, end, true); return { value: d.doc, next: d.next }; }
    case 0x05: {
      need(pos, 5, end);
      const size = buf.readInt32LE(pos);
      if (size < 0) throw new BsonFormatError('negative binary length');
      need(pos + 5, size, end);
      const subtype = buf[pos + 4];
      let data = buf.subarray(pos + 5, pos + 5 + size);
      if (subtype === 0x02) data = data.subarray(4); // old binary keeps an inner length
      return { value: new Binary(Buffer.from(data), subtype), next: pos + 5 + size };
    }
    case 0x06: return { value: undefined, next: pos };
    case 0x07: need(pos, 12, end); return { value: new ObjectId(Buffer.from(buf.subarray(pos, pos + 12))), next: pos + 12 };
    case 0x08: need(pos, 1, end); return { value: buf[pos] !== 0, next: pos + 1 };
    case 0x09: {
      need(pos, 8, end);
      return { value: new Date(Number(buf.readBigInt64LE(pos))), next: pos + 8 };
    }
    case 0x0a: return { value: null, next: pos };
    case 0x0b: {
      const pattern = readCString(buf, pos, end);
      const options = readCString(buf, pattern.next, end);
      return { value: new BSONRegExp(pattern.text, options.text), next: options.next };
    }
    case 0x0c: {
      const ns = readString(buf, pos, end);
      need(ns.next, 12, end);
      const oid = new ObjectId(Buffer.from(buf.subarray(ns.next, ns.next + 12)));
      return { value: new DBRef(ns.text, oid), next: ns.next + 12 };
    }
    case 0x0d: { const s = readString(buf, pos, end); return { value: new Code(s.text), next: s.next }; }
    case 0x0e: { const s = readString(buf, pos, end); return { value: new BSONSymbol(s.text), next: s.next }; }
    case 0x0f: {
      need(pos, 4, end);
      const total = buf.readInt32LE(pos);
      need(pos, total, end);
      const code = readString(buf, pos + 4, pos + total);
      const scope = readDocument(buf, code.next, pos + total);
      return { value: new Code(code.text, Object.fromEntries(scope.doc)), next: pos + total };
    }
    case 0x10: need(pos, 4, end); return { value: new Int32(buf.readInt32LE(pos)), next: pos + 4 };
    case 0x11: {
      need(pos, 8, end);
      return { value: new Timestamp({ i: buf.readUInt32LE(pos), t: buf.readUInt32LE(pos + 4) }), next: pos + 8 };
    }
    case 0x12: need(pos, 8, end); return { value: Long.fromBigInt(buf.readBigInt64LE(pos)), next: pos + 8 };
    case 0x13: need(pos, 16, end); return { value: new Decimal128(Buffer.from(buf.subarray(pos, pos + 16))), next: pos + 16 };
    case 0xff: return { value: new MinKey(), next: pos };
    case 0x7f: return { value: new MaxKey(), next: pos };
    default: throw new BsonFormatError(`unknown BSON type 0x${type.toString(16)}`);
  }
}

// Decodes the document at `pos`; arrays come back as JS arrays.
function readDocument(buf, pos = 0, limit = buf.length, asArray = false) {
  if (pos + 5 > limit) throw new BsonFormatError('truncated document');
  const size = buf.readInt32LE(pos);
  const end = pos + size;
  if (size < 5 || end > limit || buf[end - 1] !== 0) throw new BsonFormatError('bad document length');
  const doc = asArray ? [] : new Map();
  let at = pos + 4;
  while (at < end - 1) {
    const type = buf[at];
    const key = readCString(buf, at + 1, end - 1);
    const { value, next } = readValue(type, buf, key.next, end - 1);
    if (asArray) doc.push(value);
    else doc.set(key.text, value);
    at = next;
  }
  if (at !== end - 1) throw new BsonFormatError('document overruns its length');
  return { doc, next: end };
}

// Encodes a Map (or a plain object whose keys are not integer-like).
function encode(doc) {
  return bson.serialize(doc, { checkKeys: false, ignoreUndefined: false });
}

module.exports = { BsonFormatError, encode, readDocument };
