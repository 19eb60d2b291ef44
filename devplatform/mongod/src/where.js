'use strict';

// "$where": a JavaScript expression or function evaluated with the document as
// `this` (and as `obj`), the way the server's own JavaScript engine does it.
// The script runs in a separate V8 context that sees only a copy of the
// document built inside that context from JSON text, never an object of this
// process, and each evaluation is cut off after a few seconds.

const vm = require('node:vm');
const { Code } = require('bson');
const { fail } = require('./errors');
const { stringifyRelaxed } = require('./values');

const EVALUATION_TIMEOUT_MS = 5000;

// Runs inside the script context: turns relaxed Extended JSON into the values a
// server-side script sees (ObjectId with .str, Date, plain numbers).
const CONTEXT_PRELUDE = `
'use strict';
function ObjectId(hex) { this.str = hex; }
ObjectId.prototype.toString = function () { return 'ObjectId("' + this.str + '")'; };
ObjectId.prototype.valueOf = function () { return this.str; };
ObjectId.prototype.equals = function (other) { return other instanceof ObjectId && other.str === this.str; };
ObjectId.prototype.getTimestamp = function () { return new Date(parseInt(this.str.slice(0, 8), 16) * 1000); };
Object.defineProperty(globalThis, '__input', { value: '', writable: true, configurable: false });
globalThis.__revive = function (key, v) {
  if (v === null || typeof v !== 'object' || Array.isArray(v)) return v;
  const keys = Object.keys(v);
  if (keys.length !== 1) return v;
  switch (keys[0]) {
    case '$oid': return new ObjectId(v.$oid);
    case '$date': return new Date(typeof v.$date === 'string' ? v.$date : Number(v.$date.$numberLong));
    case '$numberLong': case '$numberDouble': case '$numberDecimal': return Number(v[keys[0]]);
    default: return v;
  }
};
`;

// Per document: build the copy, call the function. The run's own value is the
// answer (true, false, or "E" and the error), so nothing of the context is read
// from outside it, where the time limit would not hold.
const EVALUATE = `
(function () {
  try {
    obj = JSON.parse(__input, __revive);
    return __fn.call(obj) ? true : false;
  } catch (e) {
    try { return 'E' + String(e); } catch (_) { return 'Eerror'; }
  }
})()
`;

// The server accepts a function, an expression, or a body that returns.
function functionSource(source) {
  if (/^\s*function\b/.test(source)) return `__fn = (${source.replace(/[;\s]+$/, '')}\n);`;
  try {
    new vm.Script(source); // a program: its last expression is the result
    return `__fn = function () { return eval(${JSON.stringify(source)}); };`;
  } catch {
    return `__fn = function () {\n${source}\n};`;
  }
}

class WhereScript {
  // `source`: the "$where" value, text or BSON JavaScript code.
  constructor(source) {
    const text = source instanceof Code ? source.code : source;
    if (typeof text !== 'string') throw fail('BadValue', '$where got bad type');
    this.context = vm.createContext({}, { codeGeneration: { strings: true, wasm: false } });
    vm.runInContext(CONTEXT_PRELUDE, this.context);
    let define;
    try {
      define = new vm.Script(functionSource(text));
    } catch (err) {
      throw fail('JSInterpreterFailure', `${err.name}: ${err.message}`);
    }
    const check = 'try { typeof __fn === "function" } catch (_) { false }';
    try {
      define.runInContext(this.context, { timeout: EVALUATION_TIMEOUT_MS });
      if (vm.runInContext(check, this.context, { timeout: EVALUATION_TIMEOUT_MS }) !== true) throw new Error();
    } catch {
      throw fail('JSInterpreterFailure', 'Error: $where did not give a function');
    }
    this.evaluate = new vm.Script(EVALUATE);
  }

  // True when the script holds for this stored document.
  matches(doc) {
    this.context.__input = stringifyRelaxed(doc);
    let answer;
    try {
      answer = this.evaluate.runInContext(this.context, { timeout: EVALUATION_TIMEOUT_MS });
    } catch {
      throw fail('JSInterpreterFailure', 'Error: $where script took too long and was stopped');
    }
    if (typeof answer === 'string') throw fail('JSInterpreterFailure', answer.slice(1));
    return answer === true;
  }
}

module.exports = { WhereScript };
