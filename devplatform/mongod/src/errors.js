'use strict';

// Failures a command reports to the client: the server's numeric code, its
// name and a message, exactly as a MongoDB server spells them.

const CODES = {
  InternalError: 1,
  BadValue: 2,
  FailedToParse: 9,
  Unauthorized: 13,
  TypeMismatch: 14,
  ProtocolError: 17,
  AuthenticationFailed: 18,
  NamespaceNotFound: 26,
  PathNotViable: 28,
  ConflictingUpdateOperators: 40,
  CursorNotFound: 43,
  NotSingleValueField: 54,
  EmptyFieldName: 56,
  CommandNotFound: 59,
  ImmutableField: 66,
  InvalidNamespace: 73,
  JSInterpreterFailure: 139,
  APIVersionError: 322,
  MechanismUnavailable: 334,
  DuplicateKey: 11000,
};

class CommandError extends Error {
  // `details`: extra fields of the error document (keyPattern, keyValue, ...).
  constructor(codeName, message, details = undefined) {
    super(message);
    this.details = details;
    if (!(codeName in CODES)) throw new Error(`unknown error code name ${codeName}`);
    this.codeName = codeName;
    this.code = CODES[codeName];
  }
}

const fail = (codeName, message, details) => new CommandError(codeName, message, details);

module.exports = { CODES, CommandError, fail };
