#!/usr/bin/env node
'use strict';

// MongoDB stand-in for the tests and the demo.
//
//   node src/main.js --port N --user U [--password P] [--tls-cert FILE --tls-key FILE]
//                    [--command-log FILE] [--host 127.0.0.1] [--command-delay-ms N] [--enable-test-commands]
//                    [--stall-after N --stall-ms M]
//
// The password may come from MONGOD_STANDIN_PASSWORD instead of --password
// (better: the command line is visible to every user of the machine).
// Prints "ready" on stdout once it accepts connections; stops on SIGTERM/SIGINT.

const fs = require('node:fs');
const { parseArgs } = require('node:util');
const { StandinServer } = require('./server');

const USAGE = 'usage: node src/main.js --port N --user U [--password P | env MONGOD_STANDIN_PASSWORD] ' +
  '[--tls-cert FILE --tls-key FILE] [--command-log FILE] [--host ADDRESS] [--command-delay-ms N] ' +
  '[--enable-test-commands] [--stall-after N --stall-ms M]';

// A wait longer than Node's timers take (2^31 - 1 ms) would end after 1 ms;
// an hour is more than any test or benchmark waits.
const MAX_WAIT_MS = 60 * 60 * 1000;

function isWaitMs(ms) {
  return Number.isFinite(ms) && ms >= 0 && ms <= MAX_WAIT_MS;
}

function readOptions(argv, env) {
  const { values } = parseArgs({
    args: argv,
    options: {
      port: { type: 'string' },
      user: { type: 'string' },
      password: { type: 'string' },
      'tls-cert': { type: 'string' },
      'tls-key': { type: 'string' },
      'command-log': { type: 'string' },
      host: { type: 'string', default: '127.0.0.1' },
      'command-delay-ms': { type: 'string', default: '0' },
      'enable-test-commands': { type: 'boolean', default: false },
      'stall-after': { type: 'string' },
      'stall-ms': { type: 'string' },
    },
    strict: true,
  });
  const port = Number(values.port);
  if (!Number.isInteger(port) || port < 0 || port > 65535) throw new Error('--port must be a TCP port number');
  if (!values.user) throw new Error('--user is required');
  const password = values.password ?? env.MONGOD_STANDIN_PASSWORD;
  if (!password) throw new Error('a password is required: --password or MONGOD_STANDIN_PASSWORD');
  if (Boolean(values['tls-cert']) !== Boolean(values['tls-key'])) {
    throw new Error('--tls-cert and --tls-key go together');
  }
  const commandDelayMs = Number(values['command-delay-ms']);
  if (!isWaitMs(commandDelayMs)) {
    throw new Error(`--command-delay-ms must be a number of milliseconds, 0 to ${MAX_WAIT_MS}`);
  }
  if ((values['stall-after'] === undefined) !== (values['stall-ms'] === undefined)) {
    throw new Error('--stall-after and --stall-ms go together');
  }
  let stall = null;
  if (values['stall-after'] !== undefined) {
    stall = { afterCommands: Number(values['stall-after']), ms: Number(values['stall-ms']) };
    if (!Number.isInteger(stall.afterCommands) || stall.afterCommands < 0 || !isWaitMs(stall.ms)) {
      throw new Error(
        `--stall-after must be a number of commands, 0 or more, and --stall-ms of milliseconds, 0 to ${MAX_WAIT_MS}`);
    }
  }
  const tls = values['tls-cert']
    ? { cert: fs.readFileSync(values['tls-cert']), key: fs.readFileSync(values['tls-key']) }
    : null;
  return { port, host: values.host, user: values.user, password, tls, commandLogPath: values['command-log'] ?? null,
    commandDelayMs, testCommands: values['enable-test-commands'], stall };
}

async function main() {
  let options;
  try {
    options = readOptions(process.argv.slice(2), process.env);
  } catch (err) {
    process.stderr.write(`mongod stand-in: ${err.message}\n${USAGE}\n`);
    process.exit(2);
  }
  const server = new StandinServer({
    ...options,
    note: (text) => process.stderr.write(`mongod stand-in: ${text}\n`),
  });
  const address = await server.listen(options.port, options.host);
  process.stderr.write(`mongod stand-in: listening on ${address.address}:${address.port}` +
    `${options.tls ? ' (TLS)' : ''} for user ${options.user}\n`);
  process.stdout.write('ready\n');
  const stop = () => server.close().then(() => process.exit(0));
  process.once('SIGTERM', stop);
  process.once('SIGINT', stop);
}

main().catch((err) => {
  process.stderr.write(`mongod stand-in: ${err.message}\n`);
  process.exit(1);
});
