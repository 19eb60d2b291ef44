'use strict';

const { parseArgs } = require('node:util');
const { DEFAULTS } = require('./target');

const CONNECTION_OPTIONS = {
  mongo: { type: 'string', default: DEFAULTS.mongo },
  redis: { type: 'string', default: DEFAULTS.redis },
  'base-url': { type: 'string', default: DEFAULTS.baseUrl },
  help: { type: 'boolean', short: 'h', default: false },
};

const CONNECTION_USAGE = `  --mongo HOST:PORT    the MongoDB server (${DEFAULTS.mongo})
  --redis HOST:PORT    the Redis server (${DEFAULTS.redis})
  --base-url URL       the console, whose "/vantor/files" is the object store (${DEFAULTS.baseUrl})
Connection details come from TULP/mongodb-vx/mongod.properties and .env in the
current folder (the files "devplatform/stack up" writes there).`;

// Runs `main(values)` with the parsed options; a usage error exits with 2, a
// failure with 1. Messages never carry a password: none is ever formatted in.
function runCommand(name, extraOptions, usage, main) {
  let values;
  try {
    ({ values } = parseArgs({ options: { ...CONNECTION_OPTIONS, ...extraOptions }, strict: true }));
  } catch (err) {
    process.stderr.write(`${name}: ${err.message}\n${usage}\n${CONNECTION_USAGE}\n`);
    process.exit(2);
  }
  if (values.help) {
    process.stdout.write(`${usage}\n${CONNECTION_USAGE}\n`);
    process.exit(0);
  }
  main(values).then(
    () => process.exit(0),
    (err) => {
      process.stderr.write(`${name}: ${err.message}\n`);
      process.exit(1);
    },
  );
}

module.exports = { runCommand };
