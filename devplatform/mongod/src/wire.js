'use strict';

// The MongoDB wire protocol: message framing, OP_MSG (every command of a
// current driver) and the legacy OP_QUERY/OP_REPLY pair that drivers still use
// for their first handshake when no stable API version is set.

const { encode, readDocument, BsonFormatError } = require('./bson_codec');

const OP_REPLY = 1;
const OP_QUERY = 2004;
const OP_MSG = 2013;

const MAX_MESSAGE_BYTES = 48000000;
const HEADER_BYTES = 16;

const MSG_CHECKSUM_PRESENT = 1 << 0;
const MSG_MORE_TO_COME = 1 << 1;
const MSG_EXHAUST_ALLOWED = 1 << 16;
const MSG_KNOWN_REQUIRED_BITS = MSG_CHECKSUM_PRESENT | MSG_MORE_TO_COME;

const REPLY_QUERY_FAILURE = 1 << 1;

class ProtocolError extends Error {}

// Cuts a byte stream into whole messages.
class MessageFramer {
  constructor() {
    this.chunks = [];
    this.buffered = 0;
  }

  // Adds received bytes; returns the messages now complete, in order.
  push(chunk) {
    this.chunks.push(chunk);
    this.buffered += chunk.length;
    const messages = [];
    for (;;) {
      if (this.buffered < 4) break;
      const head = this.chunks.length === 1 ? this.chunks[0] : Buffer.concat(this.chunks);
      this.chunks = [head];
      const length = head.readInt32LE(0);
      if (length < HEADER_BYTES || length > MAX_MESSAGE_BYTES) {
        throw new ProtocolError(`message length ${length} out of range`);
      }
      if (this.buffered < length) break;
      messages.push(head.subarray(0, length));
      const rest = head.subarray(length);
      this.chunks = rest.length ? [rest] : [];
      this.buffered = rest.length;
    }
    return messages;
  }
}

function parseOpMsg(buf, requestId) {
  const flags = buf.readUInt32LE(HEADER_BYTES);
  if ((flags & 0xffff) & ~MSG_KNOWN_REQUIRED_BITS) throw new ProtocolError(`unknown required OP_MSG flags ${flags}`);
  const end = buf.length - (flags & MSG_CHECKSUM_PRESENT ? 4 : 0);
  let pos = HEADER_BYTES + 4;
  let command = null;
  const sequences = [];
  while (pos < end) {
    const kind = buf[pos++];
    if (kind === 0) {
      if (command) throw new ProtocolError('OP_MSG with two body sections');
      const body = readDocument(buf, pos, end);
      command = body.doc;
      pos = body.next;
    } else if (kind === 1) {
      const size = buf.readInt32LE(pos);
      const sectionEnd = pos + size;
      if (size < 5 || sectionEnd > end) throw new ProtocolError('bad document sequence length');
      const nul = buf.indexOf(0, pos + 4);
      if (nul < 0 || nul >= sectionEnd) throw new ProtocolError('bad document sequence identifier');
      const identifier = buf.toString('utf8', pos + 4, nul);
      const docs = [];
      for (let at = nul + 1; at < sectionEnd;) {
        const item = readDocument(buf, at, sectionEnd);
        docs.push(item.doc);
        at = item.next;
      }
      sequences.push([identifier, docs]);
      pos = sectionEnd;
    } else {
      throw new ProtocolError(`unknown OP_MSG section kind ${kind}`);
    }
  }
  if (!command) throw new ProtocolError('OP_MSG without a body section');
  for (const [identifier, docs] of sequences) command.set(identifier, docs);
  return {
    kind: 'msg',
    requestId,
    command,
    moreToCome: Boolean(flags & MSG_MORE_TO_COME),
    exhaustAllowed: Boolean(flags & MSG_EXHAUST_ALLOWED),
  };
}

function parseOpQuery(buf, requestId) {
  let pos = HEADER_BYTES + 4; // flags are of no use to a command
  const nul = buf.indexOf(0, pos);
  if (nul < 0) throw new ProtocolError('OP_QUERY without a namespace');
  const namespace = buf.toString('utf8', pos, nul);
  pos = nul + 1 + 8; // numberToSkip, numberToReturn
  const { doc } = readDocument(buf, pos, buf.length);
  return { kind: 'query', requestId, namespace, query: doc };
}

// One whole message as read by MessageFramer.
function parseMessage(buf) {
  const requestId = buf.readInt32LE(4);
  const opCode = buf.readInt32LE(12);
  try {
    if (opCode === OP_MSG) return parseOpMsg(buf, requestId);
    if (opCode === OP_QUERY) return parseOpQuery(buf, requestId);
  } catch (err) {
    if (err instanceof BsonFormatError || err instanceof RangeError) throw new ProtocolError(err.message);
    throw err;
  }
  return { kind: 'unsupported', requestId, opCode };
}

let nextRequestId = 1;

function header(length, responseTo, opCode) {
  const head = Buffer.alloc(HEADER_BYTES);
  head.writeInt32LE(length, 0);
  head.writeInt32LE(nextRequestId++ & 0x7fffffff, 4);
  head.writeInt32LE(responseTo, 8);
  head.writeInt32LE(opCode, 12);
  return head;
}

function msgReply(responseTo, doc) {
  const body = encode(doc);
  const length = HEADER_BYTES + 4 + 1 + body.length;
  return Buffer.concat([header(length, responseTo, OP_MSG), Buffer.alloc(5), body]);
}

function opReply(responseTo, doc, queryFailure = false) {
  const body = encode(doc);
  const fields = Buffer.alloc(20);
  fields.writeInt32LE(queryFailure ? REPLY_QUERY_FAILURE : 0, 0);
  // cursorID 0 (8 bytes), startingFrom 0
  fields.writeInt32LE(1, 16); // numberReturned
  const length = HEADER_BYTES + fields.length + body.length;
  return Buffer.concat([header(length, responseTo, OP_REPLY), fields, body]);
}

module.exports = { MessageFramer, ProtocolError, msgReply, opReply, parseMessage };
