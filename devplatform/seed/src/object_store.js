'use strict';

// The installation's object store as the importer reaches it: path-style S3
// under "<console base URL>/vantor/files", every request signed with SigV4.
// Only what the seed and the report need: list a bucket, delete an object.

const crypto = require('node:crypto');
const http = require('node:http');
const https = require('node:https');

const REGION = 'us-east-1';
const EMPTY_SHA256 = crypto.createHash('sha256').update('').digest('hex');

const sha256Hex = (data) => crypto.createHash('sha256').update(data).digest('hex');
const hmac = (key, data) => crypto.createHmac('sha256', key).update(data).digest();

// RFC 3986 encoding as SigV4 wants it: everything but unreserved characters.
const encode = (text) =>
  encodeURIComponent(text).replace(/[!'()*]/g, (c) => `%${c.charCodeAt(0).toString(16).toUpperCase()}`);

class ObjectStore {
  constructor({ baseUrl, accessKeyId, secretAccessKey, region = REGION }) {
    if (!secretAccessKey) throw new Error('the object store needs AWS_SECRET_ACCESS_KEY (environment or .env)');
    this.endpoint = new URL(`${baseUrl.replace(/\/+$/, '')}/vantor/files`);
    this.accessKeyId = accessKeyId;
    this.secretAccessKey = secretAccessKey;
    this.region = region;
  }

  // Signs and sends one request; resolves to { status, body }.
  request(method, pathSegments, query = {}) {
    const rawPath = `${this.endpoint.pathname}/${pathSegments.map(encode).join('/')}`;
    const canonicalQuery = Object.keys(query)
      .sort()
      .map((key) => `${encode(key)}=${encode(query[key])}`)
      .join('&');
    const amzDate = new Date().toISOString().replace(/[-:]/g, '').replace(/\.\d{3}/, '');
    const day = amzDate.slice(0, 8);
    const headers = { host: this.endpoint.host, 'x-amz-content-sha256': EMPTY_SHA256, 'x-amz-date': amzDate };
    const signedHeaders = Object.keys(headers).sort();
    const canonicalRequest = [
      method,
      rawPath,
      canonicalQuery,
      ...signedHeaders.map((name) => `${name}:${headers[name]}`),
      '',
      signedHeaders.join(';'),
      EMPTY_SHA256,
    ].join('\n');
    const scope = `${day}/${this.region}/s3/aws4_request`;
    const stringToSign = ['AWS4-HMAC-SHA256', amzDate, scope, sha256Hex(canonicalRequest)].join('\n');
    let key = hmac(`AWS4${this.secretAccessKey}`, day);
    for (const part of [this.region, 's3', 'aws4_request']) key = hmac(key, part);
    const signature = hmac(key, stringToSign).toString('hex');
    const authorization = `AWS4-HMAC-SHA256 Credential=${this.accessKeyId}/${scope}, ` +
      `SignedHeaders=${signedHeaders.join(';')}, Signature=${signature}`;

    const transport = this.endpoint.protocol === 'https:' ? https : http;
    return new Promise((resolve, reject) => {
      const req = transport.request(
        {
          method,
          hostname: this.endpoint.hostname,
          port: this.endpoint.port,
          path: canonicalQuery ? `${rawPath}?${canonicalQuery}` : rawPath,
          headers: { ...headers, authorization, 'content-type': 'application/octet-stream' },
          timeout: 30000,
        },
        (res) => {
          const chunks = [];
          res.on('data', (chunk) => chunks.push(chunk));
          res.on('end', () => resolve({ status: res.statusCode, body: Buffer.concat(chunks).toString('utf8') }));
        },
      );
      req.on('timeout', () => req.destroy(new Error('timed out')));
      req.on('error', (err) => reject(new Error(`object store ${this.endpoint.origin}: ${err.message}`)));
      req.end();
    });
  }

  // Every object of `bucket`: [{ key, size }], in key order.
  async listObjects(bucket) {
    const objects = [];
    let token = null;
    do {
      const query = { 'list-type': '2' };
      if (token) query['continuation-token'] = token;
      const { status, body } = await this.request('GET', [bucket], query);
      if (status !== 200) throw new Error(`list bucket ${bucket}: HTTP ${status}: ${s3ErrorCode(body)}`);
      for (const match of body.matchAll(/<Contents>([\s\S]*?)<\/Contents>/g)) {
        objects.push({ key: xmlText(match[1], 'Key'), size: Number(xmlText(match[1], 'Size')) });
      }
      token = /<IsTruncated>true<\/IsTruncated>/.test(body) ? xmlText(body, 'NextContinuationToken') : null;
    } while (token);
    return objects.sort((a, b) => (a.key < b.key ? -1 : a.key > b.key ? 1 : 0));
  }

  async deleteObject(bucket, key) {
    const { status, body } = await this.request('DELETE', [bucket, ...key.split('/')]);
    if (status !== 204 && status !== 200) throw new Error(`delete ${bucket}/${key}: HTTP ${status}: ${s3ErrorCode(body)}`);
  }
}

const XML_ENTITIES = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" };

function xmlText(xml, tag) {
  const match = new RegExp(`<${tag}>([\\s\\S]*?)</${tag}>`).exec(xml);
  if (!match) return '';
  return match[1].replace(/&(amp|lt|gt|quot|apos);/g, (_, name) => XML_ENTITIES[name]);
}

// The S3 error code of an error answer; the rest of it may echo request
// details (string to sign, canonical request) that have no place in a report.
function s3ErrorCode(body) {
  return xmlText(body, 'Code') || 'no error code';
}

module.exports = { ObjectStore };
