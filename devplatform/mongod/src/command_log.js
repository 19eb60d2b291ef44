'use strict';

// The optional command log: one JSON object per line, written straight
// through to the file so that a reader sees every command as soon as it ran.

const fs = require('node:fs');
const { stringifyRelaxed } = require('./values');

class CommandLog {
  constructor(path) {
    this.fd = fs.openSync(path, 'a', 0o600);
  }

  // `record`: a plain object whose values may be BSON values (a filter).
  write(record) {
    fs.writeSync(this.fd, `${stringifyRelaxed(new Map(Object.entries(record)))}\n`);
  }

  close() {
    fs.closeSync(this.fd);
  }
}

module.exports = { CommandLog };
