// The stand-in for the duckdb command-line program: see tools/duckdb-cli.
import { DuckDBInstance } from '@duckdb/node-api';
import fs from 'node:fs';

const kQueryResult = 3; // duckdb_result_type: a statement that returns rows

const usage = 'usage: duckdb-cli [-csv|-list] [-separator SEP] [-header|-noheader] [-bail] [-batch] ' +
  '[-c SQL | -f FILE] [DBFILE [SQL]]';
const cli = { mode: 'list', separator: '|', header: true };
let dbPath = ':memory:';
let command = null;
let scriptFile = 0; // standard input
const args = process.argv.slice(2);
const positional = [];
for (let i = 0; i < args.length; i++) {
  const a = args[i].replace(/^--/, '-');
  if (a === '-csv') { cli.mode = 'csv'; cli.separator = ','; }
  else if (a === '-list') { cli.mode = 'list'; cli.separator = '|'; }
  else if (a === '-header') cli.header = true;
  else if (a === '-noheader') cli.header = false;
  else if (a === '-bail' || a === '-batch') { /* always so */ }
  else if (a === '-c' && i + 1 < args.length) command = args[++i];
  else if (a === '-f' && i + 1 < args.length) scriptFile = args[++i];
  else if (a === '-separator' && i + 1 < args.length) cli.separator = args[++i];
  else if (a.startsWith('-') && a !== '-') {
    console.error(`Error: unknown option: ${args[i]}\n${usage}`);
    process.exit(1);
  }
  else positional.push(args[i]);
}
if (positional.length > 2) { console.error(usage); process.exit(1); }
if (positional.length >= 1) dbPath = positional[0];
if (positional.length === 2) command = positional[1];

// Quotes a CSV field when it holds the separator, a quote or a line break.
function csvField(s) {
  if (s.includes(cli.separator) || /["\r\n]/.test(s)) return `"${s.replaceAll('"', '""')}"`;
  return s;
}
// A cell as the shell shows it: NULL as nothing, BLOBs escaped as DuckDB
// casts them to VARCHAR, everything else as its own text.
function cellText(v) {
  return v === null || v === undefined ? '' : String(v);
}
// One output line: the cells' texts joined by the separator.
function lineText(texts) {
  return (cli.mode === 'csv' ? texts.map(csvField) : texts).join(cli.separator) + '\n';
}

async function runStatements(con, sql) {
  const extracted = await con.extractStatements(sql);
  for (let i = 0; i < extracted.count; i++) {
    const prepared = await extracted.prepare(i);
    const result = await prepared.stream();
    if (result.returnType !== kQueryResult) {
      await result.fetchAllChunks();
      continue;
    }
    if (cli.header) process.stdout.write(lineText(result.columnNames()));
    for (let chunk; (chunk = await result.fetchChunk()) && chunk.rowCount > 0;) {
      let text = '';
      for (const row of chunk.getRows()) text += lineText(row.map(cellText));
      process.stdout.write(text);
    }
  }
}

// The shell's dot commands that a script may hold; true to stop reading.
let exitCode = 0;
function dotCommand(line) {
  const [name, ...rest] = line.trim().split(/\s+/);
  const arg = rest.join(' ');
  switch (name) {
    case '.mode':
      if (arg === 'csv') { cli.mode = 'csv'; cli.separator = ','; }
      else if (arg === 'list') { cli.mode = 'list'; cli.separator = '|'; }
      else if (arg === 'tabs') { cli.mode = 'list'; cli.separator = '\t'; }
      else throw new Error(`mode should be one of: csv list tabs`);
      return false;
    case '.headers': case '.header': cli.header = arg === 'on'; return false;
    case '.separator': cli.separator = arg.replace(/^"(.*)"$/, '$1').replaceAll('\\t', '\t'); return false;
    case '.bail': return false;
    case '.quit': return true;
    case '.exit': exitCode = Number.parseInt(arg || '0', 10) || 0; return true;
    default: throw new Error(`unknown command or invalid arguments: "${name.slice(1)}". Enter ".help" for help`);
  }
}

// Cuts a script into pieces that end at a ';' outside quotes and comments,
// and dot commands that stand at the start of a line between statements.
function* scriptPieces(text) {
  let start = 0;
  let i = 0;
  const n = text.length;
  while (i < n) {
    if (text.slice(start, i).trim() === '' && text[i] === '.' && (i === 0 || text[i - 1] === '\n')) {
      const end = text.indexOf('\n', i);
      const stop = end < 0 ? n : end;
      yield { dot: text.slice(i, stop) };
      i = start = stop + 1;
      continue;
    }
    const c = text[i];
    if (c === "'" || c === '"') {
      const close = text.indexOf(c, i + 1);
      i = close < 0 ? n : close + 1;
    } else if (c === '-' && text[i + 1] === '-') {
      const end = text.indexOf('\n', i);
      i = end < 0 ? n : end + 1;
    } else if (c === '/' && text[i + 1] === '*') {
      const end = text.indexOf('*/', i + 2);
      i = end < 0 ? n : end + 2;
    } else if (c === ';') {
      yield { sql: text.slice(start, i + 1) };
      start = ++i;
    } else {
      i++;
    }
  }
  const rest = text.slice(start);
  if (rest.trim() !== '') yield { sql: rest };
}

let instance;
let con;
try {
  instance = await DuckDBInstance.create(dbPath);
  con = await instance.connect();
  // SQL text is UTF-8: a script with other bytes is refused, never
  // silently changed (bytes travel as hex or through COPY's files).
  const script = command ?? new TextDecoder('utf-8', { fatal: true }).decode(fs.readFileSync(scriptFile));
  for (const piece of scriptPieces(script)) {
    if (piece.dot !== undefined) {
      if (dotCommand(piece.dot)) { process.exitCode = exitCode; break; }
    } else if (piece.sql.replace(/--[^\n]*|\/\*[\s\S]*?\*\/|;/g, '').trim() !== '') {
      await runStatements(con, piece.sql);
    }
  }
} catch (e) {
  const text = e instanceof TypeError && e.code === 'ERR_ENCODING_INVALID_ENCODED_DATA'
    ? 'Invalid Input Error: the SQL text is not valid UTF-8' : e?.message ?? e;
  const message = String(text).replace(/^Failed to extract statements: /, '').replace(/\s+$/, '');
  process.stderr.write(`Error: ${message}\n`);
  process.exitCode = 1;
} finally {
  con?.closeSync();
  instance?.closeSync();
}
