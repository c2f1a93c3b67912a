// Runs one benchmark job in DuckDB, in memory, on THREADS threads (default 1).
//
//   node bench/duckdb_run.mjs JOB_DIR/duckdb.json OUTFILE [THREADS]
//
// The job (written by kbgen) holds the setup statements (import every table from its CSV
// file, then one INSERT ... SELECT per rule, in rule order), the rule lines, and for every
// table its header line and the query giving its distinct rows in byte order of their joined
// cells. The result file gets the rule lines and an empty line, then for every table its
// header line, its rows (written by DuckDB's COPY) and an empty line: kbeval's result format.
// Relative paths in the job are taken from the job file's directory.
import { DuckDBInstance } from '@duckdb/node-api';
import fs from 'node:fs';
import path from 'node:path';

const [jobPath, outArg, threadsArg = '1'] = process.argv.slice(2);
if (!jobPath || !outArg || !/^[1-9][0-9]*$/.test(threadsArg)) {
  console.error('usage: node duckdb_run.mjs JOB.json OUTFILE [THREADS]');
  process.exit(2);
}
const outPath = path.resolve(outArg);
const job = JSON.parse(fs.readFileSync(jobPath, 'utf8'));
process.chdir(path.dirname(path.resolve(jobPath)));

const instance = await DuckDBInstance.create(':memory:', { threads: threadsArg });
const con = await instance.connect();
for (const sql of job.setup) await con.run(sql);

const out = fs.openSync(outPath, 'w');
const part = `${outPath}.part.csv`;
const buf = Buffer.allocUnsafe(4 << 20);
fs.writeSync(out, job.rules.map((r) => `${r}\n`).join('') + '\n');
for (const t of job.tables) {
  fs.writeSync(out, `${t.header}\n`);
  const quoted = part.replaceAll("'", "''");
  await con.run(`COPY (${t.query}) TO '${quoted}' (FORMAT csv, HEADER false, QUOTE '', ESCAPE '')`);
  const fd = fs.openSync(part, 'r');
  for (let n; (n = fs.readSync(fd, buf, 0, buf.length, null)) > 0; ) fs.writeSync(out, buf, 0, n);
  fs.closeSync(fd);
  fs.writeSync(out, '\n');
}
fs.closeSync(out);
fs.rmSync(part, { force: true });
con.closeSync?.();
instance.closeSync?.();
