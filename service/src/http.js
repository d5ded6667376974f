'use strict';
// The REST plumbing: routing, JSON bodies with a size limit, bearer auth and
// replies. Handlers return a JSON value (status 200) or throw ApiError.

const T = require('./texts');
const { isPlainObject, isUsername, usernameKey } = require('./validate');
const { bearerToken, tokenHash } = require('./auth');

const MAX_BODY_BYTES = 16 * 1024;

class ApiError extends Error {
  constructor(status, hata) {
    super(hata);
    this.status = status;
    this.hata = hata;
  }
}

const fail = (status, hata) => {
  throw new ApiError(status, hata);
};

function sendJson(res, status, value, extraHeaders = {}) {
  const body = Buffer.from(JSON.stringify(value), 'utf8');
  res.writeHead(status, {
    'Content-Type': 'application/json; charset=utf-8',
    'Content-Length': body.length,
    'Cache-Control': 'no-store',
    'X-Content-Type-Options': 'nosniff',
    ...extraHeaders,
  });
  res.end(body);
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const declared = Number(req.headers['content-length']);
    if (Number.isFinite(declared) && declared > MAX_BODY_BYTES) {
      reject(new ApiError(413, T.tooLarge));
      return;
    }
    const chunks = [];
    let size = 0;
    let done = false;
    req.on('data', (chunk) => {
      if (done) return;
      size += chunk.length;
      if (size > MAX_BODY_BYTES) {
        done = true;
        reject(new ApiError(413, T.tooLarge));
        return;
      }
      chunks.push(chunk);
    });
    req.on('end', () => {
      if (!done) {
        done = true;
        resolve(Buffer.concat(chunks));
      }
    });
    req.on('error', (err) => {
      if (!done) {
        done = true;
        reject(err);
      }
    });
  });
}

function isJsonType(header) {
  return typeof header === 'string' && header.split(';')[0].trim().toLowerCase() === 'application/json';
}

function parseJsonBody(buf) {
  const text = buf.toString('utf8').trim();
  if (text.length === 0) return {};
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    fail(400, T.badJson);
  }
  if (!isPlainObject(value)) fail(400, T.badBody);
  return value;
}

/**
 * Compiles "/servers/:server/leave" style patterns. Each ":name" matches one
 * path segment, which is percent-decoded before the handler sees it.
 */
function compile(pattern) {
  const names = [];
  const source = pattern
    .split('/')
    .map((seg) => {
      if (seg.startsWith(':')) {
        names.push(seg.slice(1));
        return '([^/]+)';
      }
      return seg.replace(/[.*+?^${}()|[\]\\-]/g, '\\$&');
    })
    .join('/');
  return { re: new RegExp(`^${source}$`), names };
}

class Router {
  constructor() {
    this.routes = [];
  }

  /** options.auth: resolve the bearer token to a user first (401 without one). */
  add(method, pattern, handler, options = {}) {
    this.routes.push({ method, ...compile(pattern), handler, auth: !!options.auth });
    return this;
  }

  match(method, pathname) {
    let pathMatched = false;
    for (const r of this.routes) {
      const m = r.re.exec(pathname);
      if (!m) continue;
      pathMatched = true;
      if (r.method !== method) continue;
      const params = {};
      r.names.forEach((name, i) => {
        try {
          params[name] = decodeURIComponent(m[i + 1]);
        } catch {
          fail(400, T.badBody);
        }
      });
      return { route: r, params };
    }
    fail(pathMatched ? 405 : 404, pathMatched ? T.badMethod : T.notFound);
  }
}

function authenticate(store, req) {
  const token = bearerToken(req.headers.authorization);
  const user = token && store.userByToken(tokenHash(token));
  if (!user) fail(401, T.unauthorized);
  return user;
}

/** The username field of a body, checked for form; returns [name, key]. */
function bodyUsername(body) {
  const name = typeof body.username === 'string' ? body.username.trim() : body.username;
  if (!isUsername(name)) fail(400, T.badUsername);
  return [name, usernameKey(name)];
}

function createHandler(app, router) {
  return async function handle(req, res) {
    try {
      let url;
      try {
        url = new URL(req.url, 'http://localhost');
      } catch {
        fail(400, T.badBody);
      }
      const { route, params } = router.match(req.method, url.pathname);
      let body = {};
      if (req.method === 'POST') {
        const raw = await readBody(req);
        // JSON only: this also keeps other web pages from posting here with plain forms.
        if (raw.length > 0 && !isJsonType(req.headers['content-type'])) fail(415, T.badContentType);
        body = parseJsonBody(raw);
      }
      const user = route.auth ? authenticate(app.store, req) : null;
      const result = await route.handler({ app, req, res, params, query: url.searchParams, body, user });
      if (result !== undefined && !res.headersSent) sendJson(res, 200, result);
    } catch (err) {
      if (res.headersSent) {
        res.destroy();
        return;
      }
      if (err instanceof ApiError) {
        // After an oversized body the rest of the request is not read: close the connection.
        sendJson(res, err.status, { hata: err.hata }, err.status === 413 ? { Connection: 'close' } : {});
      } else {
        app.log(`request failed: ${req.method} ${req.url.split('?')[0]}: ${err && err.stack ? err.stack : err}`);
        sendJson(res, 500, { hata: T.internal });
      }
    }
  };
}

module.exports = { ApiError, fail, Router, createHandler, sendJson, bodyUsername, MAX_BODY_BYTES };
