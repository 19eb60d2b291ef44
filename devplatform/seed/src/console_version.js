'use strict';

// The release the console under --base-url says it runs.
async function consoleVersion(baseUrl) {
  const url = `${baseUrl.replace(/\/+$/, '')}/console/.well-known`;
  let answer;
  try {
    answer = await fetch(url, { signal: AbortSignal.timeout(10000) });
  } catch (err) {
    throw new Error(`ask ${url} for the console's version: ${err.cause?.message ?? err.message}`);
  }
  const body = await answer.text();
  let version;
  try {
    ({ version } = JSON.parse(body));
  } catch {
    // handled below
  }
  if (!answer.ok || typeof version !== 'string' || version === '') {
    throw new Error(`${url} answered HTTP ${answer.status} without a version; pass --target-version`);
  }
  return version;
}

module.exports = { consoleVersion };
