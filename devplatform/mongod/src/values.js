'use strict';

// What the server needs to know about single BSON values: reading numbers and
// flags out of commands, comparing values in the server's sort order, and
// writing them the way the server's own messages and logs do.

const {
  Binary, BSONRegExp, BSONSymbol, Code, Decimal128, Double, Int32, Long, MaxKey, MinKey,
  ObjectId, Timestamp,
} = require('bson');

const isNumber = (v) => typeof v === 'number' || v instanceof Int32 || v instanceof Double ||
  v instanceof Long || v instanceof Decimal128;

// A JS number for any BSON number (Decimal128 and Long beyond 2^53 approximately).
function toNumber(v) {
  if (typeof v === 'number') return v;
  if (v instanceof Int32 || v instanceof Double) return v.value;
  if (v instanceof Long) return v.toNumber();
  if (v instanceof Decimal128) return Number(v.toString());
  return NaN;
}

// Command flags are true for true and for any non-zero number, as the server reads them.
function toBool(v) {
  if (typeof v === 'boolean') return v;
  if (isNumber(v)) return toNumber(v) !== 0;
  return v !== undefined && v !== null;
}

// The server's order of types when values of different types are compared.
function typeRank(v) {
  if (v instanceof MinKey) return 0;
  if (v === undefined || v === null) return 1;
  if (isNumber(v)) return 2;
  if (typeof v === 'string' || v instanceof BSONSymbol) return 3;
  if (v instanceof Map) return 4;
  if (Array.isArray(v)) return 5;
  if (v instanceof Binary) return 6;
  if (v instanceof ObjectId) return 7;
  if (typeof v === 'boolean') return 8;
  if (v instanceof Date) return 9;
  if (v instanceof Timestamp) return 10;
  if (v instanceof BSONRegExp) return 11;
  if (v instanceof Code) return 12;
  if (v instanceof MaxKey) return 13;
  return 14;
}

const compareBytes = (a, b) => Buffer.compare(Buffer.from(a, 'utf8'), Buffer.from(b, 'utf8'));
const sign = (x) => (x < 0 ? -1 : x > 0 ? 1 : 0);

function compareNumbers(a, b) {
  if (a instanceof Long && b instanceof Long) return a.compare(b);
  const x = toNumber(a);
  const y = toNumber(b);
  if (Number.isNaN(x)) return Number.isNaN(y) ? 0 : -1; // NaN sorts below every number
  if (Number.isNaN(y)) return 1;
  return sign(x - y);
}

// -1, 0 or 1 in the server's order of values (simple binary collation for text).
function compareValues(a, b) {
  const ra = typeRank(a);
  const rb = typeRank(b);
  if (ra !== rb) return sign(ra - rb);
  switch (ra) {
    case 2: return compareNumbers(a, b);
    case 3: return compareBytes(String(a.valueOf()), String(b.valueOf()));
    case 4: {
      const ea = [...a];
      const eb = [...b];
      for (let i = 0; i < Math.min(ea.length, eb.length); i++) {
        const byValueType = sign(typeRank(ea[i][1]) - typeRank(eb[i][1]));
        if (byValueType) return byValueType;
        const byName = compareBytes(ea[i][0], eb[i][0]);
        if (byName) return byName;
        const byValue = compareValues(ea[i][1], eb[i][1]);
        if (byValue) return byValue;
      }
      return sign(ea.length - eb.length);
    }
    case 5: {
      for (let i = 0; i < Math.min(a.length, b.length); i++) {
        const c = compareValues(a[i], b[i]);
        if (c) return c;
      }
      return sign(a.length - b.length);
    }
    case 6: return sign(a.buffer.length - b.buffer.length) || sign(a.sub_type - b.sub_type) ||
      Buffer.compare(Buffer.from(a.buffer), Buffer.from(b.buffer));
    case 7: return Buffer.compare(Buffer.from(a.id), Buffer.from(b.id));
    case 8: return sign(Number(a) - Number(b));
    case 9: return sign(a.getTime() - b.getTime());
    case 10: return a.compare(b);
    case 11: return compareBytes(a.pattern, b.pattern) || compareBytes(a.options, b.options);
    case 12: return compareBytes(a.code, b.code);
    default: return 0;
  }
}

// A text that two values share exactly when a unique index treats them as the
// same key: numbers by value whatever their width, documents by field order.
function indexKey(v) {
  if (isNumber(v)) {
    if (v instanceof Long) return `n:${v.toString()}`;
    const n = toNumber(v);
    return `n:${Number.isInteger(n) && Number.isSafeInteger(n) ? n.toFixed(0) : String(n)}`;
  }
  if (typeof v === 'string') return `s:${v}`;
  if (v instanceof ObjectId) return `o:${v.toHexString()}`;
  if (v === null || v === undefined) return 'null';
  if (typeof v === 'boolean') return `b:${v}`;
  if (v instanceof Date) return `d:${v.getTime()}`;
  if (v instanceof Map) return `m:{${[...v].map(([k, x]) => `${JSON.stringify(k)}:${indexKey(x)}`).join(',')}}`;
  if (Array.isArray(v)) return `a:[${v.map(indexKey).join(',')}]`;
  return `x:${typeRank(v)}:${stringifyRelaxed(v)}`;
}

function formatDouble(n) {
  if (Number.isInteger(n)) return `${n}.0`;
  return String(n);
}

// A value as the server prints it inside error messages: { _id: "a" }, ObjectId('...').
function formatValue(v) {
  if (v === null) return 'null';
  if (v === undefined) return 'undefined';
  if (typeof v === 'string') return JSON.stringify(v);
  if (typeof v === 'boolean') return String(v);
  if (typeof v === 'number') return String(v);
  if (v instanceof Int32) return String(v.value);
  if (v instanceof Double) return formatDouble(v.value);
  if (v instanceof Long) return v.toString();
  if (v instanceof Decimal128) return `NumberDecimal("${v.toString()}")`;
  if (v instanceof ObjectId) return `ObjectId('${v.toHexString()}')`;
  if (v instanceof Date) return `new Date(${v.getTime()})`;
  if (v instanceof Map) return formatDocument(v);
  if (Array.isArray(v)) return v.length ? `[ ${v.map(formatValue).join(', ')} ]` : '[]';
  if (v instanceof BSONRegExp) return `/${v.pattern}/${v.options}`;
  if (v instanceof Binary) return `BinData(${v.sub_type}, ${Buffer.from(v.buffer).toString('hex').toUpperCase()})`;
  if (v instanceof Timestamp) return `Timestamp(${v.high}, ${v.low})`;
  if (v instanceof Code) return v.code;
  if (v instanceof MinKey) return 'MinKey';
  if (v instanceof MaxKey) return 'MaxKey';
  return String(v);
}

function formatDocument(doc) {
  if (doc.size === 0) return '{}';
  return `{ ${[...doc].map(([k, v]) => `${k}: ${formatValue(v)}`).join(', ')} }`;
}

function relaxedDate(d) {
  const ms = d.getTime();
  const year = d.getUTCFullYear();
  if (!Number.isNaN(ms) && year >= 1970 && year <= 9999) return { $date: d.toISOString() };
  return { $date: { $numberLong: String(ms) } };
}

function relaxedDouble(n) {
  if (Number.isFinite(n)) return n;
  return { $numberDouble: Number.isNaN(n) ? 'NaN' : n > 0 ? 'Infinity' : '-Infinity' };
}

// A value in relaxed Extended JSON, as plain JS values ready for JSON text.
// Documents become arrays of entries under a marker so their order survives;
// `stringifyRelaxed` writes them out in that order.
const ENTRIES = Symbol('entries');

function toRelaxedJson(v) {
  if (v === null || typeof v === 'string' || typeof v === 'boolean') return v;
  if (v === undefined) return { $undefined: true };
  if (typeof v === 'number') return relaxedDouble(v);
  if (v instanceof Int32) return v.value;
  if (v instanceof Double) return relaxedDouble(v.value);
  if (v instanceof Long) {
    const n = v.toNumber();
    return Number.isSafeInteger(n) ? n : { $numberLong: v.toString() };
  }
  if (v instanceof Decimal128) return { $numberDecimal: v.toString() };
  if (v instanceof ObjectId) return { $oid: v.toHexString() };
  if (v instanceof Date) return relaxedDate(v);
  if (v instanceof Map) return { [ENTRIES]: [...v].map(([k, x]) => [k, toRelaxedJson(x)]) };
  if (Array.isArray(v)) return v.map(toRelaxedJson);
  if (v instanceof Binary) {
    return { $binary: { base64: Buffer.from(v.buffer).toString('base64'), subType: v.sub_type.toString(16).padStart(2, '0') } };
  }
  if (v instanceof BSONRegExp) return { $regularExpression: { pattern: v.pattern, options: v.options } };
  if (v instanceof Timestamp) return { $timestamp: { t: v.high >>> 0, i: v.low >>> 0 } };
  if (v instanceof Code) return { $code: v.code };
  if (v instanceof BSONSymbol) return { $symbol: v.value };
  if (v instanceof MinKey) return { $minKey: 1 };
  if (v instanceof MaxKey) return { $maxKey: 1 };
  return String(v);
}

function writeJson(v) {
  if (v === null || typeof v !== 'object') return JSON.stringify(v);
  if (Array.isArray(v)) return `[${v.map(writeJson).join(',')}]`;
  const entries = v[ENTRIES] ?? Object.entries(v);
  return `{${entries.map(([k, x]) => `${JSON.stringify(k)}:${writeJson(x)}`).join(',')}}`;
}

// Relaxed Extended JSON text of a value, document keys in their stored order.
const stringifyRelaxed = (v) => writeJson(toRelaxedJson(v));

module.exports = {
  compareValues, formatValue, indexKey, isNumber, stringifyRelaxed, toBool, toNumber,
};
