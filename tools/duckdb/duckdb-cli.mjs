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
// The text may come a part at a time (`more`: the rest will follow): a
// piece is given once it is whole, and the scan goes on where it stopped.
class Pieces {
  constructor() { this.text = ''; this.start = 0; this.i = 0; this.blank = true; }
  * take(part, more) {
    this.text = this.text.slice(this.start) + part;
    this.i -= this.start;
    this.start = 0;
    const text = this.text;
    const n = text.length;
    let { start, i, blank } = this;
    while (i < n) {
      const c = text[i];
      if (blank && c === '.' && (i === 0 || text[i - 1] === '\n')) {
        const end = text.indexOf('\n', i);
        if (end < 0 && more) break;
        const stop = end < 0 ? n : end;
        yield { dot: text.slice(i, stop) };
        i = start = stop + 1;
        continue;
      }
      if (c === "'" || c === '"') {
        const close = text.indexOf(c, i + 1);
        if (close < 0 && more) break;
        i = close < 0 ? n : close + 1;
      } else if ((c === '-' || c === '/') && i + 1 >= n && more) {
        break;
      } else if (c === '-' && text[i + 1] === '-') {
        const end = text.indexOf('\n', i);
        if (end < 0 && more) break;
        i = end < 0 ? n : end + 1;
      } else if (c === '/' && text[i + 1] === '*') {
        const end = text.indexOf('*/', i + 2);
        if (end < 0 && more) break;
        i = end < 0 ? n : end + 2;
      } else if (c === ';') {
        yield { sql: text.slice(start, i + 1) };
        start = ++i;
        blank = true;
        continue;
      } else {
        i++;
      }
      if (!/\s/.test(c)) blank = false;
    }
    Object.assign(this, { start, i, blank });
    if (!more) {
      const rest = text.slice(start);
      this.text = '';
      this.start = this.i = 0;
      if (rest.trim() !== '') yield { sql: rest };
    }
  }
}

// The script's text as it comes: the command, the file, or standard input
// read a part at a time, so that each statement runs as soon as it is
// whole, as in the shell.
async function* scriptParts() {
  if (command !== null) { yield command; return; }
  const decoder = new TextDecoder('utf-8', { fatal: true });
  if (scriptFile !== 0) { yield decoder.decode(fs.readFileSync(scriptFile)); return; }
  for await (const chunk of process.stdin) yield decoder.decode(chunk, { stream: true });
  yield decoder.decode();
}

let instance;
let con;
// Runs one piece of the script; true when it ends the run.
async function runPiece(piece) {
  if (piece.dot !== undefined) {
    if (dotCommand(piece.dot)) { process.exitCode = exitCode; return true; }
  } else if (piece.sql.replace(/--[^\n]*|\/\*[\s\S]*?\*\/|;/g, '').trim() !== '') {
    await runStatements(con, piece.sql);
  }
  return false;
}
try {
  instance = await DuckDBInstance.create(dbPath);
  con = await instance.connect();
  // SQL text is UTF-8: a statement with other bytes is refused, never
  // silently changed (bytes travel as hex or through COPY's files).
  const pieces = new Pieces();
  let stop = false;
  for await (const part of scriptParts()) {
    for (const piece of pieces.take(part, true)) if ((stop = await runPiece(piece))) break;
    if (stop) break;
  }
  if (!stop) for (const piece of pieces.take('', false)) if (await runPiece(piece)) break;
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
