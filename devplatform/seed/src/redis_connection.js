'use strict';

// A minimal Redis client over a raw socket (RESP2): one command at a time,
// which is all the seed and the report need.

const net = require('node:net');

function encodeCommand(args) {
  let text = `*${args.length}\r\n`;
  for (const arg of args) {
    const value = Buffer.from(String(arg));
    text += `$${value.length}\r\n${value.toString('binary')}\r\n`;
  }
  return Buffer.from(text, 'binary');
}

// Parses one reply at `offset`; returns [value, next offset], or null when
// the buffer does not hold the whole reply yet.
function parseReply(buffer, offset) {
  const lineEnd = buffer.indexOf('\r\n', offset);
  if (lineEnd < 0) return null;
  const kind = String.fromCharCode(buffer[offset]);
  const line = buffer.toString('utf8', offset + 1, lineEnd);
  const next = lineEnd + 2;
  switch (kind) {
    case '+':
      return [line, next];
    case '-':
      return [new Error(`redis: ${line}`), next];
    case ':':
      return [Number(line), next];
    case '$': {
      const length = Number(line);
      if (length < 0) return [null, next];
      if (buffer.length < next + length + 2) return null;
      return [buffer.toString('utf8', next, next + length), next + length + 2];
    }
    case '*': {
      const count = Number(line);
      if (count < 0) return [null, next];
      const items = [];
      let at = next;
      for (let i = 0; i < count; i += 1) {
        const parsed = parseReply(buffer, at);
        if (parsed === null) return null;
        items.push(parsed[0]);
        at = parsed[1];
      }
      return [items, at];
    }
    default:
      throw new Error(`redis: unexpected reply type ${JSON.stringify(kind)}`);
  }
}

class RedisConnection {
  static connect(host, port, timeoutMs = 10000) {
    return new Promise((resolve, reject) => {
      const socket = net.connect({ host, port });
      socket.setTimeout(timeoutMs, () => socket.destroy(new Error(`redis ${host}:${port}: timed out`)));
      socket.once('error', (err) => reject(new Error(`redis ${host}:${port}: ${err.message}`)));
      socket.once('connect', () => resolve(new RedisConnection(socket, `${host}:${port}`)));
    });
  }

  constructor(socket, address) {
    this.socket = socket;
    this.address = address;
    this.buffer = Buffer.alloc(0);
    this.waiting = null;
    socket.on('data', (chunk) => {
      this.buffer = Buffer.concat([this.buffer, chunk]);
      this.deliver();
    });
    socket.on('error', (err) => this.fail(new Error(`redis ${address}: ${err.message}`)));
    socket.on('close', () => this.fail(new Error(`redis ${address}: connection closed`)));
  }

  deliver() {
    if (!this.waiting) return;
    const parsed = parseReply(this.buffer, 0);
    if (parsed === null) return;
    this.buffer = this.buffer.subarray(parsed[1]);
    const { resolve, reject } = this.waiting;
    this.waiting = null;
    if (parsed[0] instanceof Error) reject(parsed[0]);
    else resolve(parsed[0]);
  }

  fail(err) {
    if (!this.waiting) return;
    const { reject } = this.waiting;
    this.waiting = null;
    reject(err);
  }

  command(...args) {
    if (this.waiting) return Promise.reject(new Error('redis: one command at a time'));
    return new Promise((resolve, reject) => {
      this.waiting = { resolve, reject };
      this.socket.write(encodeCommand(args));
    });
  }

  // Every key matching `pattern`, by SCAN (never KEYS).
  async scanKeys(pattern) {
    const keys = [];
    let cursor = '0';
    do {
      const [next, batch] = await this.command('SCAN', cursor, 'MATCH', pattern, 'COUNT', 100);
      keys.push(...batch);
      cursor = next;
    } while (cursor !== '0');
    return [...new Set(keys)].sort();
  }

  close() {
    this.socket.removeAllListeners('close');
    this.socket.end();
  }
}

module.exports = { RedisConnection, parseReply };
