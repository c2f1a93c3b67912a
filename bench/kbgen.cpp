// kbgen: deterministic generator of benchmark knowledge bases for kbeval.
//
// For one workload and size it writes, into OUTDIR:
//   job.kb         the knowledge base that kbeval reads
//   tN.csv         the data lines of table N (the same bytes as in job.kb), for the peers
//   sqlite.sql     a sqlite3 shell script doing the same job, writing out/sqlite.txt
//   duckdb.json    the same job for duckdb_run.mjs (setup statements, rule lines, table queries)
//   info.txt       a one-line summary (tables, rows, rules, bytes)
//
//   kbgen gen WORKLOAD ROWS OUTDIR      WORKLOAD: normalise join rules cross oldcap shapes
//                                       join3 linked wide iri fan cooc plan-ORDER chain-VARIANT
//   kbgen translate KBFILE OUTDIR       the same outputs for a hand-written knowledge base
//
// The peer SQL is derived from the rule text by the translator below, which follows
// kbeval's rule semantics for the forms the workloads use: relation atoms with variable
// and constant terms (joins on shared variables, constants select by exact text), "="
// atoms (a new column from a constant or a variable, or an equality selection when the
// left side is already a column), and "<" / ">" filters (numeric when the right side is
// a number, byte-wise text order otherwise). Rules run in file order and append to the
// head's table. Every table is finally written as its distinct rows ordered by the
// concatenation of their cells.
//
// The generated values never hold ',', '(', ')', '"' or empty cells, and every column's
// values form a prefix-free set (fixed-width numbers, numbers whose first digit tells their
// length, or quoted constants without an inner apostrophe), so two distinct rows never have
// the same concatenated key: the order of the output is then fully determined and the peers
// can reproduce it.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------- output buffers

class Out {
public:
    explicit Out(const std::string& path) : f_(std::fopen(path.c_str(), "wb")), buf_(1 << 20) {
        if (!f_) throw std::runtime_error("cannot write " + path);
    }
    ~Out() { close(); }
    Out(const Out&) = delete;
    Out& operator=(const Out&) = delete;
    void put(char c) {
        if (n_ == buf_.size()) flush();
        buf_[n_++] = c;
    }
    void put(const char* s, size_t len) {
        if (n_ + len > buf_.size()) flush();
        if (len > buf_.size()) {
            std::fwrite(s, 1, len, f_);
            bytes_ += len;
            return;
        }
        std::memcpy(buf_.data() + n_, s, len);
        n_ += len;
    }
    void put(const std::string& s) { put(s.data(), s.size()); }
    void flush() {
        if (n_) std::fwrite(buf_.data(), 1, n_, f_);
        bytes_ += n_;
        n_ = 0;
    }
    void close() {
        if (!f_) return;
        flush();
        std::fclose(f_);
        f_ = nullptr;
    }
    uint64_t bytes() const { return bytes_ + n_; }

private:
    FILE* f_;
    std::vector<char> buf_;
    size_t n_ = 0;
    uint64_t bytes_ = 0;
};

// ---------------------------------------------------------------- randomness

uint64_t mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

class Rng {
public:
    explicit Rng(uint64_t seed) : s_(mix(seed)) {}
    uint64_t next() { return mix(s_++); }
    uint64_t below(uint64_t n) { return static_cast<uint64_t>((static_cast<__uint128_t>(next()) * n) >> 64); }
    bool chance(double p) { return (next() >> 11) * 0x1.0p-53 < p; }

private:
    uint64_t s_;
};

uint64_t hash3(uint64_t a, uint64_t b, uint64_t c) { return mix(mix(mix(a) ^ b) ^ c); }

// Fixed-width 7-digit numbers: a scrambled but injective map of 0 .. 8,999,999.
uint64_t key7(uint64_t k) { return 1000000 + (k * 7654321ULL) % 9000000ULL; }

// ---------------------------------------------------------------- cell writer

class Row {
public:
    Row(Out& kb, Out& csv) : kb_(kb), csv_(csv) {}
    void num(uint64_t v) {
        char tmp[24];
        int n = 0;
        do {
            tmp[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v);
        char s[24];
        for (int i = 0; i < n; ++i) s[i] = tmp[n - 1 - i];
        cell(s, static_cast<size_t>(n));
    }
    // A quoted constant: apostrophe, prefix, number, apostrophe, e.g. 'c17'.
    void quoted(const char* prefix, uint64_t v) {
        char s[48];
        size_t n = 0;
        s[n++] = '\'';
        for (const char* p = prefix; *p; ++p) s[n++] = *p;
        char tmp[24];
        int m = 0;
        do {
            tmp[m++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v);
        while (m) s[n++] = tmp[--m];
        s[n++] = '\'';
        cell(s, n);
    }
    void raw(const std::string& s) { cell(s.data(), s.size()); }
    void end() {
        kb_.put('\n');
        csv_.put('\n');
        first_ = true;
        ++rows_;
    }
    uint64_t rows() const { return rows_; }

private:
    void cell(const char* s, size_t n) {
        if (!first_) {
            kb_.put(',');
            csv_.put(',');
        }
        first_ = false;
        kb_.put(s, n);
        csv_.put(s, n);
    }
    Out& kb_;
    Out& csv_;
    bool first_ = true;
    uint64_t rows_ = 0;
};

// ---------------------------------------------------------------- text helpers (kbeval's splitting rules)

// Pops the first token of `text`, up to the first ',', '(' or ')'.
std::string pop_token(std::string& text) {
    size_t i = text.find_first_of(",()");
    std::string tok;
    if (i == std::string::npos) {
        tok = text;
        text.clear();
    } else {
        tok = text.substr(0, i);
        text.erase(0, i + 1);
    }
    return tok;
}

// Pops the first atom of a rule body, at the first comma at nesting level 0.
std::string pop_atom(std::string& body) {
    int level = 0;
    for (size_t i = 0; i < body.size(); ++i) {
        char c = body[i];
        if (c == '(') ++level;
        if (c == ')') --level;
        if (c == ',' && level == 0) {
            std::string a = body.substr(0, i);
            body.erase(0, i + 1);
            return a;
        }
    }
    std::string a = body;
    body.clear();
    return a;
}

// The decimal-integer conversion: blanks, one sign, the longest run of digits.
int64_t to_int(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    int64_t v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && v < (int64_t(1) << 40)) v = v * 10 + (s[i++] - '0');
    return neg ? -v : v;
}

// A relation atom is one whose text ends in ')'.
bool is_relation(const std::string& a) { return !a.empty() && a.back() == ')'; }
// Constant term of a relation atom: selects the rows holding exactly this text.
bool atom_constant(const std::string& t) { return (!t.empty() && t[0] == '\'') || to_int(t) > 0 || t == "0"; }
// Constant right-hand side of an "=" atom.
bool eq_constant(const std::string& t) { return (!t.empty() && t[0] == '\'') || to_int(t) != 0 || t == "0"; }
// A "<" / ">" filter compares numerically when its right side is a number.
bool numeric_rhs(const std::string& t) { return !(!t.empty() && t[0] == '\'') && (to_int(t) != 0 || t == "0"); }

// SQL quoting: the text between two `q`, each `q` inside doubled.
std::string sql_quote(const std::string& s, char q) {
    std::string r(1, q);
    for (char c : s) {
        if (c == q) r += q;
        r += c;
    }
    return r + q;
}
std::string sql_lit(const std::string& s) { return sql_quote(s, '\''); }
std::string sql_ident(const std::string& s) { return sql_quote(s, '"'); }

std::string json_str(const std::string& s) {
    std::string r = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            r += '\\';
            r += static_cast<char>(c);
        } else if (c < 0x20) {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04x", c);
            r += b;
        } else {
            r += static_cast<char>(c);
        }
    }
    return r + "\"";
}

std::string col(int i) { return "c" + std::to_string(i); }

[[noreturn]] void unsupported(const std::string& rule, const std::string& why) {
    throw std::runtime_error("rule not translatable to SQL (" + why + "): " + rule);
}

// ---------------------------------------------------------------- the job: tables, rules, SQL

struct TableDecl {
    std::string name;
    std::vector<std::string> cols;
    std::function<void(Row&)> fill;  // writes the data rows
};

struct StoreEntry {
    std::string name;
    std::string header;  // the header line as the result file shows it
    int width;
    bool from_file;
};

class Job {
public:
    void table(std::string name, std::vector<std::string> cols, std::function<void(Row&)> fill) {
        tables_.push_back({std::move(name), std::move(cols), std::move(fill)});
    }
    void rule(std::string text) { rules_.push_back(std::move(text)); }
    // Writes job.kb, the CSV files, sqlite.sql, duckdb.json and info.txt into `dir`.
    void write(const std::string& dir);

private:
    struct Sql {
        std::string sqlite;  // complete shell lines, terminators included
        std::string duck;    // one statement
    };
    std::string header_line(const std::string& name, const std::vector<std::string>& cols) const {
        std::string h = name + "(";
        for (size_t i = 0; i < cols.size(); ++i) h += (i ? "," : "") + cols[i];
        return h + ")";
    }
    int find(const std::string& name) const {
        for (size_t i = 0; i < store_.size(); ++i)
            if (store_[i].name == name) return static_cast<int>(i);
        return -1;
    }
    // Translates one rule; appends its statements to `stmts` and updates the store.
    void translate(const std::string& rule, std::vector<Sql>& stmts);

    std::vector<TableDecl> tables_;
    std::vector<std::string> rules_;
    std::vector<StoreEntry> store_;
};

void Job::translate(const std::string& rule, std::vector<Sql>& stmts) {
    size_t arrow = rule.find("<-");
    if (arrow == std::string::npos) unsupported(rule, "no body");
    std::string head = rule.substr(0, arrow), body = rule.substr(arrow + 2);
    std::vector<std::string> atoms;
    do atoms.push_back(pop_atom(body));
    while (!body.empty());

    // Columns of the working table: name -> SQL expression of the first column of that name.
    // Later columns of the same name become equality conditions, which is what joins the atoms.
    std::map<std::string, std::string> cols;
    std::string from;
    std::vector<std::string> where;
    int rel = 0;
    auto bind = [&](const std::string& name, const std::string& expr, std::vector<std::string>& conds) {
        auto it = cols.find(name);
        if (it == cols.end())
            cols[name] = expr;
        else
            conds.push_back(it->second + " = " + expr);
    };

    // Phase 1: relation atoms, in body order, joined on equally named columns.
    for (const std::string& a : atoms) {
        if (!is_relation(a)) continue;
        std::string rest = a;
        std::string name = pop_token(rest);
        int t = find(name);
        if (t < 0) unsupported(rule, "relation " + name + " not in the store");
        std::string alias = "t" + std::to_string(rel);
        std::vector<std::string> on;
        int k = 0;
        for (std::string term = pop_token(rest); !term.empty(); term = pop_token(rest), ++k) {
            if (k >= store_[t].width) unsupported(rule, "more terms than columns");
            std::string e = alias + "." + col(k);
            if (atom_constant(term)) where.push_back(e + " = " + sql_lit(term));
            bind(term, e, rel == 0 ? where : on);
        }
        if (rel == 0) {
            from = sql_ident(name) + " AS " + alias;
        } else {
            from += " JOIN " + sql_ident(name) + " AS " + alias + " ON ";
            if (on.empty()) on.push_back("1=1");
            for (size_t i = 0; i < on.size(); ++i) from += (i ? " AND " : "") + on[i];
        }
        ++rel;
    }
    if (rel == 0) unsupported(rule, "no relation atom");

    auto split_op = [](const std::string& a, std::string& l, char& op, std::string& r) {
        size_t i = a.find_first_of("=<>");
        op = 0;
        l = a;
        r.clear();
        if (i == std::string::npos) return;
        l = a.substr(0, i);
        op = a[i];
        r = a.substr(i + 1);
    };

    // Phase 2: "=" atoms, in passes until none is left to apply.
    std::vector<bool> done(atoms.size(), false);
    for (bool applied = true; applied;) {
        applied = false;
        for (size_t i = 0; i < atoms.size(); ++i) {
            const std::string& a = atoms[i];
            if (done[i] || is_relation(a)) continue;
            std::string l, r;
            char op;
            split_op(a, l, op, r);
            if (op != '=') continue;
            std::string value;
            if (eq_constant(r)) {
                value = sql_lit(r);
            } else {
                auto it = cols.find(r);
                if (it == cols.end()) continue;  // tried again in the next pass
                value = it->second;
            }
            bind(l, value, where);
            done[i] = true;
            applied = true;
        }
    }
    for (size_t i = 0; i < atoms.size(); ++i) {
        std::string l, r;
        char op;
        split_op(atoms[i], l, op, r);
        if (op == '=' && !done[i] && !is_relation(atoms[i])) unsupported(rule, "unbound variable in " + atoms[i]);
    }

    // Phase 3: "<" and ">" filters.
    std::vector<std::string> where_sqlite = where, where_duck = where;
    for (size_t i = 0; i < atoms.size(); ++i) {
        const std::string& a = atoms[i];
        if (done[i] || is_relation(a)) continue;
        std::string l, r;
        char op;
        split_op(a, l, op, r);
        if (op != '<' && op != '>') continue;
        auto it = cols.find(l);
        if (it == cols.end()) continue;  // names no column: keeps every row
        std::string o(1, op);
        if (numeric_rhs(r)) {
            std::string n = std::to_string(to_int(r));
            where_sqlite.push_back("CAST(" + it->second + " AS INTEGER) " + o + " " + n);
            where_duck.push_back("COALESCE(TRY_CAST(" + it->second + " AS BIGINT), 0) " + o + " " + n);
        } else {
            where_sqlite.push_back(it->second + " " + o + " " + sql_lit(r));
            where_duck.push_back(it->second + " " + o + " " + sql_lit(r));
        }
    }

    // Phase 4: projection onto the head's terms (the relation name takes part in the match).
    std::string h = head;
    std::string head_name = pop_token(h);
    std::vector<std::string> pnames, pexprs;
    auto project = [&](const std::string& tok) {
        auto it = cols.find(tok);
        if (it == cols.end()) return;
        pnames.push_back(tok);
        pexprs.push_back(it->second);
    };
    project(head_name);
    for (std::string term = pop_token(h); !term.empty(); term = pop_token(h)) project(term);
    project("");
    if (pnames.empty()) unsupported(rule, "the result has no column");

    std::string select = "SELECT ";
    for (size_t i = 0; i < pexprs.size(); ++i) select += (i ? ", " : "") + pexprs[i];
    select += " FROM " + from;
    auto with_where = [&](const std::vector<std::string>& w) {
        std::string s = select;
        for (size_t i = 0; i < w.size(); ++i) s += (i ? " AND " : " WHERE ") + w[i];
        return s;
    };

    // Phase 5: merge into the head's table, or create it.
    int width = static_cast<int>(pnames.size());
    int t = find(head_name);
    if (t >= 0 && store_[t].width != width) unsupported(rule, "result width differs from the table's width");
    if (t < 0) {
        std::string sq = "CREATE TABLE " + sql_ident(head_name) + "(", dq = sq;
        for (int i = 0; i < width; ++i) {
            sq += (i ? ", " : "") + col(i) + " TEXT";
            dq += (i ? ", " : "") + col(i) + " VARCHAR";
        }
        stmts.push_back({sq + ");\n", dq + ")"});
        store_.push_back({head_name, "", width, false});
        t = static_cast<int>(store_.size()) - 1;
    }
    store_[t].header = header_line(head_name, pnames);
    std::string ins = "INSERT INTO " + sql_ident(head_name) + " ";
    stmts.push_back({ins + with_where(where_sqlite) + ";\n", ins + with_where(where_duck)});
}

void Job::write(const std::string& dir) {
    Out kb(dir + "/job.kb");
    for (const std::string& r : rules_) {
        kb.put(r);
        kb.put('\n');
    }
    kb.put('\n');

    std::vector<Sql> setup;
    uint64_t total_rows = 0;
    for (size_t i = 0; i < tables_.size(); ++i) {
        const TableDecl& td = tables_[i];
        if (find(td.name) >= 0) throw std::runtime_error("two tables named " + td.name);
        std::string csvname = "t" + std::to_string(i) + ".csv";
        {
            Out csv(dir + "/" + csvname);
            kb.put(header_line(td.name, td.cols));
            kb.put('\n');
            Row row(kb, csv);
            td.fill(row);
            kb.put('\n');
            total_rows += row.rows();
        }
        int w = static_cast<int>(td.cols.size());
        store_.push_back({td.name, header_line(td.name, td.cols), w, true});
        std::string sq = "CREATE TABLE " + sql_ident(td.name) + "(";
        std::string dcols;
        for (int k = 0; k < w; ++k) {
            sq += (k ? ", " : "") + col(k) + " TEXT";
            dcols += (k ? ", " : "") + sql_lit(col(k)) + ": 'VARCHAR'";
        }
        setup.push_back({sq + ");\n.import --csv " + csvname + " " + td.name + "\n",
                         "CREATE TABLE " + sql_ident(td.name) + " AS SELECT * FROM read_csv(" + sql_lit(csvname) +
                             ", header=false, auto_detect=false, delim=',', quote='', escape='', columns={" + dcols +
                             "})"});
    }
    uint64_t kb_bytes = kb.bytes();
    kb.close();

    for (const std::string& r : rules_) translate(r, setup);

    // The final step for every table in store order: distinct rows ordered by the joined cells.
    struct Final {
        std::string header, sqlite, duck;
    };
    std::vector<Final> finals;
    for (const StoreEntry& e : store_) {
        std::string cl, cat;
        for (int k = 0; k < e.width; ++k) {
            cl += (k ? ", " : "") + col(k);
            cat += (k ? " || " : "") + col(k);
        }
        std::string base = "SELECT " + cl + " FROM " + sql_ident(e.name) + " GROUP BY " + cl + " ORDER BY ";
        finals.push_back({e.header, base + cat, base + "(" + cat + ") COLLATE \"C\""});
    }

    Out sq(dir + "/sqlite.sql");
    sq.put(
        "PRAGMA journal_mode=OFF;\nPRAGMA synchronous=OFF;\nPRAGMA temp_store=MEMORY;\n"
        "PRAGMA cache_size=-4000000;\n");
    for (const Sql& s : setup) sq.put(s.sqlite);
    sq.put(".mode list\n.separator , \"\\n\"\n.headers off\n.nullvalue ''\n.output out/sqlite.txt\n");
    for (const std::string& r : rules_) sq.put("SELECT " + sql_lit(r) + ";\n");
    sq.put("SELECT '';\n");
    for (const Final& f : finals) sq.put("SELECT " + sql_lit(f.header) + ";\n" + f.sqlite + ";\nSELECT '';\n");
    sq.put(".output stdout\n");
    sq.close();

    Out js(dir + "/duckdb.json");
    js.put("{\n\"setup\": [\n");
    for (size_t i = 0; i < setup.size(); ++i) js.put((i ? ",\n" : "") + json_str(setup[i].duck));
    js.put("\n],\n\"rules\": [\n");
    for (size_t i = 0; i < rules_.size(); ++i) js.put((i ? ",\n" : "") + json_str(rules_[i]));
    js.put("\n],\n\"tables\": [\n");
    for (size_t i = 0; i < finals.size(); ++i)
        js.put(std::string(i ? ",\n" : "") + "{\"header\": " + json_str(finals[i].header) +
               ", \"query\": " + json_str(finals[i].duck) + "}");
    js.put("\n]\n}\n");
    js.close();

    Out info(dir + "/info.txt");
    info.put("tables=" + std::to_string(tables_.size()) + " rows=" + std::to_string(total_rows) +
             " rules=" + std::to_string(rules_.size()) + " kb_bytes=" + std::to_string(kb_bytes) + "\n");
}

// ---------------------------------------------------------------- workloads

// normalise: no rules; five tables of three columns, about 30% duplicate rows,
// numbers and quoted constants mixed in every column.
void normalise(Job& job, uint64_t n) {
    for (int t = 0; t < 5; ++t) {
        job.table("n" + std::to_string(t), {"a", "b", "c"}, [t, n](Row& row) {
            Rng rng(1000 + t);
            uint64_t next_uid = 0;
            for (uint64_t i = 0; i < n; ++i) {
                uint64_t uid = (next_uid > 0 && rng.chance(0.3)) ? rng.below(next_uid) : next_uid++;
                for (int c = 0; c < 3; ++c) {
                    uint64_t h = hash3(t, uid, c);
                    if (h & 1) {
                        row.num(100000 + (h >> 1) % 900000);
                    } else {
                        char p[4] = {static_cast<char>('a' + (h >> 8) % 26), static_cast<char>('a' + (h >> 16) % 26),
                                     static_cast<char>('a' + (h >> 24) % 26), 0};
                        row.quoted(p, (h >> 32) % 1000);
                    }
                }
                row.end();
            }
        });
    }
}

// join: p(a,b), q(b,c), r(c,d); every p row meets one or two q rows, every q row one or two r rows.
void join(Job& job, uint64_t n) {
    // Key m of q.b and of r.c is held by rows 3m/2 .. : rows i with 2i/3 == m, so keys alternate
    // between two rows and one row; the number of keys is ceil(2n/3).
    uint64_t keys = (2 * n + 2) / 3;
    job.rule("t(X,W)<-p(X,Y),q(Y,Z),r(Z,W)");
    job.rule("u(X,Z)<-p(X,Y),q(Y,Z),X>5500000");
    job.rule("v(X,C)<-p(X,Y),C='tag'");
    job.table("p", {"a", "b"}, [n, keys](Row& row) {
        Rng rng(2001);
        for (uint64_t i = 0; i < n; ++i) {
            row.num(key7(i));
            row.num(key7(rng.below(keys)));
            row.end();
        }
    });
    job.table("q", {"b", "c"}, [n, keys](Row& row) {
        Rng rng(2002);
        for (uint64_t i = 0; i < n; ++i) {
            row.num(key7(2 * i / 3));
            row.num(key7(3000000 + rng.below(keys)));
            row.end();
        }
    });
    job.table("r", {"c", "d"}, [n](Row& row) {
        Rng rng(2003);
        for (uint64_t i = 0; i < n; ++i) {
            row.num(key7(3000000 + 2 * i / 3));
            row.quoted("d", rng.below(1000000));
            row.end();
        }
    });
}

// rules: twenty tables e00..e19 (a, b: 7-digit keys of a shared domain, so that b joins a with
// about 1.5 matches; c: one of fifty quoted categories) and two hundred rules over forty heads.
// A letter and a two-digit number: e07, h12, b03.
std::string numbered(char letter, uint64_t i) {
    char b[16];
    std::snprintf(b, sizeof b, "%c%02u", letter, static_cast<unsigned>(i));
    return std::string(b);
}

void rules(Job& job, uint64_t n) {
    uint64_t keys = (2 * n + 2) / 3;
    auto e = [](uint64_t i) { return numbered('e', i); };
    auto h = [](uint64_t i) { return numbered('h', i); };
    Rng rng(3000);
    for (int r = 0; r < 200; ++r) {
        int j = r % 40, round = r / 40;
        std::string hd = h(j);
        std::string ei = e(rng.below(20)), ej = e(rng.below(20));
        std::string cat = "'c" + std::to_string(rng.below(50)) + "'";
        std::string cat2 = "'c" + std::to_string(rng.below(50)) + "'";
        uint64_t lo = 1000000 + rng.below(8) * 1000000;  // a 10% band starts at lo
        std::string rule;
        switch (j % 10) {
            case 0:  // constant in an atom
                rule = hd + "(X,Y)<-" + ei + "(X,Y," + cat + ")";
                break;
            case 1:  // two-atom join, one side narrowed by a constant
                rule = hd + "(X,Z)<-" + ei + "(X,Y," + cat + ")," + ej + "(Y,Z,C)";
                break;
            case 2:  // numeric filter, about 10%
                rule = hd + "(X,Y)<-" + ei + "(X,Y,C)," +
                       (round % 2 ? "X>" + std::to_string(9100000) : "X<" + std::to_string(1900000));
                break;
            case 3:  // text filter on quoted constants
                rule = hd + "(X,C)<-" + ei + "(X,Y,C)," + (round % 2 ? "C>'c48'" : "C<'c1'");
                break;
            case 4:  // "=" with a constant: a new column
                rule = hd + "(X,T)<-" + ei + "(X,Y," + cat + "),T='k" + std::to_string(round) + "'";
                break;
            case 5:  // "=" with a variable, and a numeric band
                rule = hd + "(X,Y)<-" + ei + "(X,Z,C),Y=Z,X>" + std::to_string(lo) + ",X<" +
                       std::to_string(lo + 900000);
                break;
            case 6:  // "=" on a bound variable: an equality selection
                rule = hd + "(X,Y)<-" + ei + "(X,Y,C),C=" + cat;
                break;
            case 7:  // reads what an earlier rule derived, joined with a stored table
                rule = hd + "(X,Y)<-" + h(j - 7) + "(X,Z)," + ej + "(Z,Y,C)";
                break;
            case 8:  // reads what an earlier rule derived, filtered
                rule = hd + "(X,Y)<-" + h(j - 6) + "(X,Y),X<5500000";
                break;
            case 9:  // two-atom join: unrestricted twice, otherwise narrowed on the second atom
                if (round == 0 && (j == 9 || j == 29))
                    rule = hd + "(X,Z)<-" + ei + "(X,Y,C)," + ej + "(Y,Z,D)";
                else
                    rule = hd + "(X,Z)<-" + ei + "(X,Y,C)," + ej + "(Y,Z," + cat2 + ")";
                break;
        }
        job.rule(rule);
    }
    for (int t = 0; t < 20; ++t) {
        job.table(e(t), {"a", "b", "c"}, [t, n, keys](Row& row) {
            Rng rng(3100 + t);
            for (uint64_t i = 0; i < n; ++i) {
                row.num(key7(rng.below(keys)));
                row.num(key7(rng.below(keys)));
                row.quoted("c", rng.below(50));
                row.end();
            }
        });
    }
}

// cross: two tables of 2000 rows without a shared variable; the filter keeps 3/4 of the
// 4,000,000-row product.
void cross(Job& job) {
    job.rule("c(X,Y)<-a(X,P),b(Y,Q),Q>3250000");
    job.table("a", {"x", "p"}, [](Row& row) {
        for (uint64_t i = 0; i < 2000; ++i) {
            row.num(key7(i));
            row.quoted("p", i % 100);
            row.end();
        }
    });
    job.table("b", {"y", "q"}, [](Row& row) {
        for (uint64_t i = 0; i < 2000; ++i) {
            row.num(key7(5000 + i));
            row.num(1000000 + ((i * 1237) % 2000) * 4500);  // a permutation of 1000000 + 4500*k
            row.end();
        }
    });
}

// oldcap: within the original fixed capacities: twenty tables (sixteen of 999 rows, four result
// tables that the rules fill), a hundred rules, no table or product above 999 rows.
void oldcap(Job& job) {
    auto b = [](uint64_t i) { return numbered('b', i); };
    Rng rng(4000);
    for (int r = 0; r < 100; ++r) {
        std::string d = "d" + std::to_string(r % 4);
        std::string bi = b(rng.below(16)), bj = b(rng.below(16));
        std::string k = "'k" + std::to_string(rng.below(100)) + "'";
        std::string k2 = "'k" + std::to_string(rng.below(100)) + "'";
        std::string lim = std::to_string(100000 + (5 + rng.below(20)) * 1000);
        std::string rule;
        switch ((r / 4) % 8) {
            case 0: rule = d + "(X,Y)<-" + bi + "(" + k + ",X,Y)"; break;
            case 1: rule = d + "(X,Y)<-" + bi + "(" + k + ",X,Z)," + bj + "(" + k2 + ",Z,Y)"; break;
            case 2: rule = d + "(X,Y)<-" + bi + "(" + k + ",X,Y),X>" + lim; break;
            case 3: rule = d + "(C,X)<-" + bi + "(C,X,Y),C<'k1'"; break;
            case 4: rule = d + "(X,T)<-" + bi + "(" + k + ",X,Y),T='t" + std::to_string(r) + "'"; break;
            case 5: rule = d + "(X,Y)<-" + bi + "(" + k + ",Z,W),X=Z,Y=W"; break;
            case 6: rule = d + "(X,Y)<-" + bi + "(C,X,Y),C=" + k; break;
            case 7: rule = "d" + std::to_string(r % 4) + "(X,Y)<-d" + std::to_string((r + 1) % 4) + "(X,Y),X<" + lim; break;
        }
        job.rule(rule);
    }
    for (int t = 0; t < 16; ++t) {
        job.table(b(t), {"a", "b", "c"}, [t](Row& row) {
            Rng rng(4100 + t);
            for (int i = 0; i < 999; ++i) {
                row.quoted("k", rng.below(100));
                row.num(100000 + rng.below(30) * 1000);
                row.num(100000 + rng.below(30) * 1000);
                row.end();
            }
        });
    }
    for (int t = 0; t < 4; ++t) job.table("d" + std::to_string(t), {"x", "y"}, [](Row&) {});
}

// ---------------------------------------------------------------- cells of other shapes

// The number of decimal digits of v.
int digits(uint64_t v) {
    int d = 1;
    while (v >= 10) {
        v /= 10;
        ++d;
    }
    return d;
}

uint64_t pow10(int d) {
    uint64_t p = 1;
    while (d-- > 0) p *= 10;
    return p;
}

// A short cell of varying length, chosen by the hash h: half of them numbers of 1 to 4
// digits, half quoted constants 'k' + 1 to 3 digits. The numbers' first digit tells their
// length (1-3: one digit, 40-69: two, 700-899: three, 9000-9999: four), so that no number is
// a prefix of another; the quoted ones end in an apostrophe, so neither are they.
void short_cell(Row& row, uint64_t h) {
    uint64_t v = h >> 8;
    if (h & 1) {
        static const uint64_t base[] = {1, 40, 700, 9000}, span[] = {3, 30, 200, 1000};
        uint64_t len = (h >> 1) % 4;
        row.num(base[len] + v % span[len]);
    } else {
        uint64_t d = 1 + (h >> 1) % 3, lo = d == 1 ? 0 : pow10(d - 1);
        row.quoted("k", lo + v % (pow10(d) - lo));
    }
}

// The number L * 10^L + v, where L is the number of digits of v: its first digit tells its
// length, so these numbers form a prefix-free set. It grows with v.
uint64_t length_coded(uint64_t v) { return static_cast<uint64_t>(digits(v)) * pow10(digits(v)) + v; }

// The cell of key v: the same text wherever the key stands. About half of the keys are
// numbers (length_coded), the others quoted constants 'k' + v; both kinds vary in length.
void key_cell(Row& row, uint64_t v) {
    if (mix(v ^ 0x5bd1e995) & 1)
        row.quoted("k", v);
    else
        row.num(length_coded(v));
}

// Rows of short cells in `width` columns, about 30% of which repeat an earlier row.
void short_rows(Row& row, uint64_t n, int width, uint64_t seed) {
    Rng rng(seed);
    uint64_t next_uid = 0;
    for (uint64_t i = 0; i < n; ++i) {
        uint64_t uid = (next_uid > 0 && rng.chance(0.3)) ? rng.below(next_uid) : next_uid++;
        for (int c = 0; c < width; ++c) short_cell(row, hash3(seed, uid, c));
        row.end();
    }
}

// shapes: no rules; five tables of three columns of short cells of varying length, about 30%
// of whose rows repeat an earlier row.
void shapes(Job& job, uint64_t n) {
    for (int t = 0; t < 5; ++t)
        job.table("s" + std::to_string(t), {"a", "b", "c"}, [t, n](Row& row) { short_rows(row, n, 3, 6000 + t); });
}

// join3: the join workload's shape over keys of varying length, numbers and quoted alike.
void join3(Job& job, uint64_t n) {
    uint64_t keys = (2 * n + 2) / 3;
    job.rule("t(X,W)<-p(X,Y),q(Y,Z),r(Z,W)");
    // The numeric keys of p.a above that of row n/2: about half of them.
    job.rule("u(X,Z)<-p(X,Y),q(Y,Z),X>" + std::to_string(length_coded(n / 2)));
    job.rule("v(X,C)<-p(X,Y),C='tag'");
    job.table("p", {"a", "b"}, [n, keys](Row& row) {
        Rng rng(7001);
        for (uint64_t i = 0; i < n; ++i) {
            key_cell(row, i);
            key_cell(row, rng.below(keys));
            row.end();
        }
    });
    job.table("q", {"b", "c"}, [n, keys](Row& row) {
        Rng rng(7002);
        for (uint64_t i = 0; i < n; ++i) {
            key_cell(row, 2 * i / 3);
            key_cell(row, keys + rng.below(keys));
            row.end();
        }
    });
    job.table("r", {"c", "d"}, [n, keys](Row& row) {
        for (uint64_t i = 0; i < n; ++i) {
            key_cell(row, keys + 2 * i / 3);
            short_cell(row, hash3(7003, i, 0));
            row.end();
        }
    });
}

// linked: one table t(s,p,o) of triples; quoted IRIs of 45-55 bytes that share 40-byte
// prefixes. Every person has a type, an age (18-89) and five acquaintances.
const std::string kPerson = "'http://data.example.org/social/people/p";
const std::string kVocab = "'http://schema.example.org/vocab/social#";
const std::string kClass = "'http://schema.example.org/vocab/classes";

std::string person_iri(uint64_t i) {
    // i's digits, '_' and letters up to a suffix of 5 to 15 bytes with the closing apostrophe.
    std::string s = kPerson + std::to_string(i) + "_";
    size_t len = kPerson.size() + 5 + mix(i ^ 0xa11ce) % 11;
    for (uint64_t h = mix(i); s.size() + 1 < len; h = mix(h)) s += static_cast<char>('a' + h % 26);
    return s + "'";
}

void linked(Job& job, uint64_t n) {
    if (kPerson.size() != 40 || kVocab.size() != 40 || kClass.size() != 40)
        throw std::runtime_error("IRI prefixes must be 40 bytes");
    const std::string knows = kVocab + "knows'", age = kVocab + "hasAge'", type = kVocab + "rdftype'";
    const uint64_t people = std::max<uint64_t>(1, n / 7);
    job.rule("knows(X,Y)<-t(X," + knows + ",Y)");
    job.rule("age(X,A)<-t(X," + age + ",A)");
    job.rule("older(X,A)<-age(X,A),A>70");
    job.rule("fof(X,Z)<-t(X," + knows + ",Y),t(Y," + knows + ",Z)");
    job.rule("fofold(X,Z)<-knows(X,Y),knows(Y,Z),older(Z,A)");
    job.table("t", {"s", "p", "o"}, [n, people, knows, age, type](Row& row) {
        Rng rng(8000);
        for (uint64_t i = 0; row.rows() < n; i = (i + 1) % people) {
            std::string s = person_iri(i);
            for (int k = 0; k < 7 && row.rows() < n; ++k) {
                row.raw(s);
                if (k == 0) {
                    row.raw(type);
                    row.raw(kClass + "/Cls" + std::to_string(rng.below(20)) + "'");
                } else if (k == 1) {
                    row.raw(age);
                    row.num(18 + rng.below(72));
                } else {
                    row.raw(knows);
                    row.raw(person_iri(rng.below(people)));
                }
                row.end();
            }
        }
    });
}

// iri: one table k(s,o) of acquaintances between n/2 people, each knowing two, named by quoted
// IRIs of 62-71 bytes that share a 48-byte prefix and then one of eight 12-byte region paths;
// nearly every cell of a column is distinct. Rules: friends of friends (2 rows per input row)
// and the table turned round (sorted by its objects).
const std::string kIriPrefix = "'https://www.data.example.org/resources/persons/";
const char* const kIriRegions[] = {"africa/nr/m", "asia/nr/mem", "europe/nr/m", "north/nr/me",
                                   "oceania/nr/", "south/nr/me", "arctic/nr/m", "antarct/nr/"};

std::string iri_of(uint64_t i) {
    // An odd multiplier permutes 32-bit numbers, so distinct people get distinct IRIs.
    const uint64_t id = (i * 2654435761ULL) & 0xffffffffULL;
    return kIriPrefix + kIriRegions[mix(i) % 8] + "/" + std::to_string(id) + "'";
}

void iri(Job& job, uint64_t n) {
    if (kIriPrefix.size() != 48) throw std::runtime_error("the IRI prefix must be 48 bytes");
    const uint64_t people = std::max<uint64_t>(1, n / 2);
    job.rule("fof(X,Z)<-k(X,Y),k(Y,Z)");
    job.rule("rev(Y,X)<-k(X,Y)");
    job.table("k", {"s", "o"}, [n, people](Row& row) {
        Rng rng(13000);
        for (uint64_t i = 0; i < n; ++i) {
            row.raw(iri_of(i % people));
            row.raw(iri_of(rng.below(people)));
            row.end();
        }
    });
}

// fan: p(a,b), q(b,c), r(c,d) of n rows each over seven-digit keys; every p row meets two q
// rows and every q row two r rows, so t(X,Y,Z,W)<-p,q,r holds about 4n rows of four cells
// and s(X,Z)<-p,q about 2n: a result twice its input.
void fan(Job& job, uint64_t n) {
    const uint64_t keys = std::max<uint64_t>(1, n / 2);
    job.rule("t(X,Y,Z,W)<-p(X,Y),q(Y,Z),r(Z,W)");
    job.rule("s(X,Z)<-p(X,Y),q(Y,Z)");
    job.table("p", {"a", "b"}, [n, keys](Row& row) {
        Rng rng(14001);
        for (uint64_t i = 0; i < n; ++i) {
            row.num(key7(i));
            row.num(key7(rng.below(keys)));
            row.end();
        }
    });
    job.table("q", {"b", "c"}, [n, keys](Row& row) {
        Rng rng(14002);
        for (uint64_t i = 0; i < n; ++i) {
            row.num(key7(i / 2));
            row.num(key7(3000000 + rng.below(keys)));
            row.end();
        }
    });
    job.table("r", {"c", "d"}, [n](Row& row) {
        for (uint64_t i = 0; i < n; ++i) {
            row.num(key7(3000000 + i / 2));
            row.num(key7(6000000 + i));
            row.end();
        }
    });
}

// cooc: m(a,g,c) holds n memberships of people (a) in groups of 75 (g), each person with one
// of fifty quoted categories (c); cooc(C,D)<-m(A,G,C),m(B,G,D) pairs the categories of every two
// members of a group. The join derives 75n rows (each pair of members, in both orders, and each
// member with itself), of which at most 2,500 are distinct: a working set far above the input
// and the result.
void cooc(Job& job, uint64_t n) {
    const uint64_t group = 75;
    job.rule("cooc(C,D)<-m(A,G,C),m(B,G,D)");
    job.table("m", {"a", "g", "c"}, [n, group](Row& row) {
        Rng rng(15001);
        for (uint64_t i = 0; i < n; ++i) {
            row.num(key7(i));
            row.num(key7(i / group));
            row.quoted("c", rng.below(50));
            row.end();
        }
    });
}

// wide: three tables of 12, 16 and 20 columns of short cells, about 30% repeated rows, and a
// rule that keeps 14 columns of the widest one where a number is above 50.
void wide(Job& job, uint64_t n) {
    const int widths[] = {12, 16, 20};
    std::string head = "wv(", body = "w2(";
    for (int c = 1; c <= 20; ++c) {
        if (c <= 14) head += (c > 1 ? ",C" : "C") + std::to_string(c);
        body += (c > 1 ? ",C" : "C") + std::to_string(c);
    }
    job.rule(head + ")<-" + body + "),C3>50");
    for (int t = 0; t < 3; ++t) {
        std::vector<std::string> cols;
        for (int c = 0; c < widths[t]; ++c) cols.push_back("c" + std::to_string(c));
        int w = widths[t];
        job.table("w" + std::to_string(t), cols, [n, w, t](Row& row) { short_rows(row, n, w, 9000 + t); });
    }
}

// plan-ORDER: s(A,B)<-p(A,X1,Y1,Z1,M),p(B,X2,Y2,Z2,M),d(A,B) with its atoms written in ORDER, a
// permutation of "abd" (a: the p atom of A, b: that of B, d: d(A,B)). p holds n/16 items
// whose M is shared by about a thousand items each; d holds n pairs of items, 30% of them
// in the same group. In the order a, b, d the first join builds about 1000 rows per item.
void plan(Job& job, uint64_t n, const std::string& order) {
    std::string sorted = order;
    std::sort(sorted.begin(), sorted.end());
    if (sorted != "abd") throw std::runtime_error("plan order must be a permutation of abd: " + order);
    const uint64_t items = std::max<uint64_t>(1, n / 16), groups = std::max<uint64_t>(1, items / 1000);
    std::string rule = "s(A,B)<-";
    for (size_t i = 0; i < order.size(); ++i) {
        rule += i ? "," : "";
        rule += order[i] == 'a' ? "p(A,X1,Y1,Z1,M)" : order[i] == 'b' ? "p(B,X2,Y2,Z2,M)" : "d(A,B)";
    }
    job.rule(rule);
    job.table("p", {"item", "x", "y", "z", "m"}, [items, groups](Row& row) {
        for (uint64_t i = 0; i < items; ++i) {
            key_cell(row, i);
            for (int c = 0; c < 3; ++c) short_cell(row, hash3(10000, i, c));
            row.quoted("m", i % groups);
            row.end();
        }
    });
    job.table("d", {"a", "b"}, [n, items, groups](Row& row) {
        Rng rng(10001);
        const uint64_t per_group = (items + groups - 1) / groups;
        for (uint64_t i = 0; i < n; ++i) {
            uint64_t a = rng.below(items), b = rng.below(items);
            if (rng.chance(0.3)) {
                b = a % groups + groups * rng.below(per_group);
                if (b >= items) b = a;
            }
            key_cell(row, a);
            key_cell(row, b);
            row.end();
        }
    });
}

// chain-VARIANT: a rule of nine atoms, path(A,I)<-sel(A),c0(A,B),c1(B,C),...,c7(H,I), written
// in one of five orders: w (as above), r (reversed), s1, s2, s3 (shuffled, each atom sharing a
// variable with an earlier one). Every c table maps its n keys one to one onto the next
// table's keys; sel holds n/100 of c0's keys, so the result has n/100 rows.
void chain(Job& job, uint64_t n, const std::string& variant) {
    const int atoms = 9;
    auto atom = [](int k) {
        if (k == 0) return std::string("sel(A)");
        std::string v = "ABCDEFGHI";
        return "c" + std::to_string(k - 1) + "(" + v[k - 1] + "," + v[k] + ")";
    };
    std::vector<int> order;
    if (variant == "w" || variant == "r") {
        for (int k = 0; k < atoms; ++k) order.push_back(variant == "w" ? k : atoms - 1 - k);
    } else if (variant.size() == 2 && variant[0] == 's' && variant[1] >= '1' && variant[1] <= '9') {
        // A connected order: start anywhere, then extend either end of the joined stretch;
        // drawn again while it is the written or the reversed order.
        Rng rng(11000 + variant[1]);
        auto monotone = [&] {
            return std::is_sorted(order.begin(), order.end()) || std::is_sorted(order.rbegin(), order.rend());
        };
        do {
            order.clear();
            int lo = static_cast<int>(rng.below(atoms)), hi = lo;
            order.push_back(lo);
            while (static_cast<int>(order.size()) < atoms) {
                bool down = lo > 0 && (hi == atoms - 1 || rng.chance(0.5));
                order.push_back(down ? --lo : ++hi);
            }
        } while (monotone());
    } else {
        throw std::runtime_error("chain variant must be w, r or s1..s9: " + variant);
    }
    std::string rule = "path(A,I)<-";
    for (int i = 0; i < atoms; ++i) rule += (i ? "," : "") + atom(order[i]);
    job.rule(rule);
    job.table("sel", {"a"}, [n](Row& row) {
        for (uint64_t j = 0; j < n / 100; ++j) {
            key_cell(row, j * 100 + mix(j) % 100);
            row.end();
        }
    });
    for (int k = 0; k < atoms - 1; ++k) {
        job.table("c" + std::to_string(k), {"a", "b"}, [n, k](Row& row) {
            std::vector<uint64_t> next(n);
            for (uint64_t i = 0; i < n; ++i) next[i] = i;
            Rng rng(12000 + k);
            for (uint64_t i = n; i > 1; --i) std::swap(next[i - 1], next[rng.below(i)]);
            for (uint64_t i = 0; i < n; ++i) {
                key_cell(row, i);
                key_cell(row, next[i]);
                row.end();
            }
        });
    }
}

// ---------------------------------------------------------------- translate mode

void translate_file(Job& job, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::string line;
    auto next = [&](std::string& l) {
        if (!std::getline(in, l)) return false;
        if (!l.empty() && l.back() == '\r') l.pop_back();
        return true;
    };
    bool more = true;
    while ((more = next(line)) && !line.empty()) job.rule(line);
    while (more && next(line)) {
        std::string rest = line;
        std::string name = pop_token(rest);
        std::vector<std::string> cols;
        while (!rest.empty()) cols.push_back(pop_token(rest));
        auto rows = std::make_shared<std::vector<std::vector<std::string>>>();
        while ((more = next(line)) && !line.empty()) {
            std::vector<std::string> cells;
            std::string r = line;
            while (!r.empty()) cells.push_back(pop_token(r));
            if (cells.size() != cols.size()) throw std::runtime_error("row width differs from header: " + line);
            for (const std::string& c : cells)
                if (c.empty() || c.find('"') != std::string::npos)
                    throw std::runtime_error("empty cell or '\"' in: " + line);
            rows->push_back(std::move(cells));
        }
        job.table(name, cols, [rows](Row& row) {
            for (const auto& cells : *rows) {
                for (const std::string& c : cells) row.raw(c);
                row.end();
            }
        });
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        std::vector<std::string> a(argv + 1, argv + argc);
        Job job;
        std::string dir;
        if (a.size() == 4 && a[0] == "gen") {
            std::string w = a[1];
            uint64_t n = std::strtoull(a[2].c_str(), nullptr, 10);
            dir = a[3];
            if (w == "normalise") normalise(job, n);
            else if (w == "join") join(job, n);
            else if (w == "rules") rules(job, n);
            else if (w == "cross") cross(job);
            else if (w == "oldcap") oldcap(job);
            else if (w == "shapes") shapes(job, n);
            else if (w == "join3") join3(job, n);
            else if (w == "linked") linked(job, n);
            else if (w == "wide") wide(job, n);
            else if (w == "iri") iri(job, n);
            else if (w == "fan") fan(job, n);
            else if (w == "cooc") cooc(job, n);
            else if (w.rfind("plan-", 0) == 0) plan(job, n, w.substr(5));
            else if (w.rfind("chain-", 0) == 0) chain(job, n, w.substr(6));
            else throw std::runtime_error("unknown workload " + w);
        } else if (a.size() == 3 && a[0] == "translate") {
            translate_file(job, a[1]);
            dir = a[2];
        } else {
            std::fprintf(stderr,
                         "usage: kbgen gen WORKLOAD ROWS OUTDIR\n"
                         "         WORKLOAD: normalise join rules cross oldcap shapes join3 linked wide\n"
                         "                   iri fan cooc\n"
                         "                   plan-ORDER (ORDER: a permutation of abd) chain-w|r|s1..s9\n"
                         "       kbgen translate KBFILE OUTDIR\n");
            return 2;
        }
        job.write(dir);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kbgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
