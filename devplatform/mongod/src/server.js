'use strict';

// The listening server: accepts TCP (or TLS) connections, reads wire protocol
// messages, runs each connection's commands one after another, and answers.

const net = require('node:net');
const tls = require('node:tls');
const { ObjectId } = require('bson');
const { CommandLog } = require('./command_log');
const { runCommand } = require('./commands');
const { FailCommandPoint } = require('./commands/fail_point');
const { Cursors } = require('./cursors');
const { makeCredentials } = require('./scram');
const { Store } = require('./store');
const { MessageFramer, ProtocolError, msgReply, opReply, parseMessage } = require('./wire');

const AUTH_DATABASE = 'admin';

class StandinServer {
  // options: { user, password, tls: { cert, key } | null, commandLogPath | null, commandDelayMs, testCommands,
  //            stall: { afterCommands, ms } | null, note(text) }
  constructor(options) {
    this.credentials = makeCredentials(options.user, options.password);
    this.tlsOptions = options.tls;
    this.commandLog = options.commandLogPath ? new CommandLog(options.commandLogPath) : null;
    this.note = options.note ?? (() => {});
    // Added to every data command's answer to model a replica set, where a
    // majority write waits on the network, not on the client.
    this.commandDelayMs = options.commandDelayMs ?? 0;
    // configureFailPoint, for the tests (commands/fail_point.js).
    this.testCommands = options.testCommands ?? false;
    this.failCommand = new FailCommandPoint();
    // Once, after that many data commands, every data command waits until
    // the stall is over: a database that stops answering for a while, as
    // one does while it elects a new primary.
    this.stall = options.stall ?? null;
    this.dataCommands = 0;
    this.stallEndsAt = null;
    this.processId = new ObjectId();
    this.store = new Store();
    this.cursors = new Cursors();
    this.connections = new Set();
    this.nextConnectionId = 1;
    this.listener = null;
  }

  // How long a data command that arrives now waits for the stall: 0 before
  // it and after it.
  stallWaitMs() {
    if (!this.stall) return 0;
    this.dataCommands += 1;
    if (this.stallEndsAt === null && this.dataCommands > this.stall.afterCommands) {
      this.stallEndsAt = Date.now() + this.stall.ms;
      this.note(`stalling data commands for ${this.stall.ms} ms after ${this.stall.afterCommands}`);
    }
    return this.stallEndsAt === null ? 0 : Math.max(0, this.stallEndsAt - Date.now());
  }

  findUser(database, user) {
    return database === AUTH_DATABASE && user === this.credentials.user ? this.credentials : null;
  }

  logCommand(record) {
    this.commandLog?.write(record);
  }

  listen(port, host) {
    const onConnection = (socket) => this.serve(socket);
    this.listener = this.tlsOptions
      ? tls.createServer({ ...this.tlsOptions, minVersion: 'TLSv1.2' }, onConnection)
      : net.createServer(onConnection);
    // A client that gives up during the TLS handshake (a port probe) is no failure.
    this.listener.on('tlsClientError', () => {});
    return new Promise((resolve, reject) => {
      this.listener.once('error', reject);
      this.listener.listen(port, host, () => {
        this.listener.off('error', reject);
        resolve(this.listener.address());
      });
    });
  }

  async close() {
    for (const socket of this.connections) socket.destroy();
    this.cursors.close();
    if (this.listener) await new Promise((resolve) => this.listener.close(resolve));
    this.commandLog?.close();
  }

  serve(socket) {
    this.connections.add(socket);
    socket.setNoDelay(true);
    const closing = new AbortController();
    const session = { id: this.nextConnectionId++, user: null, conversation: null, closed: closing.signal };
    const ctx = { server: this, store: this.store, cursors: this.cursors, session };
    const framer = new MessageFramer();
    let queue = Promise.resolve();
    const drop = (reason) => {
      if (reason) this.note(`closing connection ${session.id}: ${reason}`);
      socket.destroy();
    };
    socket.on('data', (chunk) => {
      let messages;
      try {
        messages = framer.push(chunk);
      } catch (err) {
        drop(err.message);
        return;
      }
      for (const message of messages) {
        queue = queue.then(() => this.answer(message, ctx, socket)).catch((err) => {
          drop(err instanceof ProtocolError ? err.message : err.stack);
        });
      }
    });
    socket.on('error', () => {});
    socket.on('close', () => {
      closing.abort();
      this.connections.delete(socket);
    });
  }

  async answer(raw, ctx, socket) {
    const message = parseMessage(raw);
    if (message.kind === 'msg') {
      const db = message.command.get('$db');
      if (typeof db !== 'string' || db === '') throw new ProtocolError('OP_MSG command without $db');
      const reply = await runCommand(message.command, db, ctx);
      if (!message.moreToCome && !socket.destroyed) socket.write(msgReply(message.requestId, reply));
      return;
    }
    if (message.kind === 'query') {
      if (!message.namespace.endsWith('.$cmd')) {
        socket.write(opReply(message.requestId, { $err: 'OP_QUERY is only accepted for commands', code: 5739101 }, true));
        return;
      }
      const db = message.namespace.slice(0, -'.$cmd'.length);
      const query = message.query;
      const command = query.keys().next().value === '$query' && query.get('$query') instanceof Map
        ? query.get('$query') : query;
      const reply = await runCommand(command, db, ctx);
      if (!socket.destroyed) socket.write(opReply(message.requestId, reply));
      return;
    }
    throw new ProtocolError(`unsupported opcode ${message.opCode}`);
  }
}

module.exports = { StandinServer };
