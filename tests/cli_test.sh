#!/usr/bin/env bash
# Fault tests of kbeval through the real binary.
#
#   bash tests/cli_test.sh PATH/TO/kbeval [EMULATOR [ARG...]]
#
# A program built for another processor runs through EMULATOR (such as
# qemu-aarch64 -L SYSROOT), which every case then puts before it.
#
# Covers the usage message, a successful run, knowledge bases that cannot be
# read, results that cannot be written, the safe replacement of a result
# (permission bits, symbolic links, the same file for both arguments, devices
# and pipes written directly) and running out of memory. Each case prints one
# line: PASS, FAIL with its reasons, or SKIP with the reason this machine
# cannot stage it. Exits non-zero when any case fails.
#
# Every case runs in a folder of its own inside one temporary folder, which
# is removed at the end. A failing run must leave its folder exactly as it
# was (names, types, modes, link targets and contents): this is what shows
# that no result was created or changed and no temporary file was left.
set -u
umask 022

if [ $# -lt 1 ] || [ ! -x "$1" ]; then
  echo "usage: bash tests/cli_test.sh PATH/TO/kbeval [EMULATOR [ARG...]]" >&2
  exit 2
fi
PROGRAM=$(realpath "$1")
shift
T=$(mktemp -d)
trap 'chmod -R u+rwx "$T" 2>/dev/null; rm -rf "$T"' EXIT
chmod 755 "$T"  # the cases run as another user must reach their folders

# KBEVAL is what the cases run: the program itself, or a script that runs it
# through the emulator.
KBEVAL=$PROGRAM
if [ $# -gt 0 ]; then
  emulator=$(command -v "$1") || { echo "cli_test.sh: emulator $1 not found" >&2; exit 2; }
  shift
  KBEVAL=$T/kbeval
  printf '#!/bin/sh\nexec %q' "$emulator" >"$KBEVAL"
  printf ' %q' "$@" "$PROGRAM" >>"$KBEVAL"
  printf ' "$@"\n' >>"$KBEVAL"
  chmod 755 "$KBEVAL"
fi

passed=0 failed=0 skipped=0
CASE="" ERR=() D=""

begin() {  # NAME: a fresh folder for the case, made the current one
  CASE=$1 ERR=() D=$T/cases/$1
  mkdir -p "$D" && cd "$D" || exit 2
}
end() {
  if ((${#ERR[@]})); then
    echo "FAIL $CASE: $(IFS=';'; echo "${ERR[*]}")"
    failed=$((failed + 1))
  else
    echo "PASS $CASE"
    passed=$((passed + 1))
  fi
  cd "$T" || exit 2
}
skip() {  # NAME REASON
  echo "SKIP $1: $2"
  skipped=$((skipped + 1))
}

# run [ARG...]: kbeval with its arguments, in the current folder, through the
# prefix command in PRE (empty, or one that runs it as another user); leaves
# RC and the files $T/out and $T/err.
PRE=()
run() {
  timeout 60 "${PRE[@]}" "$KBEVAL" "$@" >"$T/out" 2>"$T/err"
  RC=$?
}

# Every entry below a folder: name, type, mode, link target, and the checksum
# of every regular file.
snap() {
  (cd "$1" && find . -mindepth 1 -printf '%p %y %m %l\n' | LC_ALL=C sort &&
    find . -type f -print0 | LC_ALL=C sort -z | xargs -0r cksum)
}
names() { (cd "$1" && find . -mindepth 1 -printf '%p ' | tr ' ' '\n' | LC_ALL=C sort | tr '\n' ' '); }

want_success() {
  [ "$RC" = 0 ] || ERR+=("status $RC, want 0")
  [ ! -s "$T/out" ] || ERR+=("stdout [$(head -c 200 "$T/out")], want nothing")
  [ ! -s "$T/err" ] || ERR+=("stderr [$(head -c 200 "$T/err")], want nothing")
}
want_failure() {  # MESSAGE: status 2, nothing on stdout, MESSAGE as one line on stderr
  [ "$RC" = 2 ] || ERR+=("status $RC, want 2")
  [ ! -s "$T/out" ] || ERR+=("stdout [$(head -c 200 "$T/out")], want nothing")
  printf '%s\n' "$1" | cmp -s - "$T/err" || ERR+=("stderr [$(head -c 300 "$T/err")], want [$1]")
}
want_failure_by() {  # SIGNAL MESSAGE: ended by SIGNAL after MESSAGE on stderr, nothing on stdout
  local n
  n=$(kill -l "$1")
  [ "$RC" = $((128 + n)) ] || ERR+=("status $RC, want $((128 + n)) (SIG$1)")
  [ ! -s "$T/out" ] || ERR+=("stdout [$(head -c 200 "$T/out")], want nothing")
  printf '%s\n' "$2" | cmp -s - "$T/err" || ERR+=("stderr [$(head -c 300 "$T/err")], want [$2]")
}
want_same() {  # FILE EXPECTED_FILE
  cmp -s "$1" "$2" || ERR+=("$1 holds [$(head -c 200 "$1" 2>&1)], want the content of $(basename "$2")")
}
want_mode() {  # FILE MODE (octal, as stat prints it)
  local m
  m=$(stat -c %a "$1" 2>/dev/null)
  [ "$m" = "$2" ] || ERR+=("$1 has mode $m, want $2")
}
want_names() {  # NAME...: exactly these entries below the case folder
  local got want
  got=$(names "$D")
  want=$(printf '%s\n' "$@" | sed 's|^|./|' | LC_ALL=C sort | tr '\n' ' ')
  [ "$got" = "$want" ] || ERR+=("folder holds [$got], want [$want]")
}
want_unchanged() {  # BEFORE: the case folder is as the snapshot BEFORE shows
  local now
  now=$(snap "$D")
  [ "$now" = "$1" ] || ERR+=("the folder changed: $(diff <(echo "$1") <(echo "$now") | grep '^[<>]' | head -4 | tr '\n' ' ')")
}

# ---- Fixtures ----

# A small knowledge base and its result: the rule joins p and q on Y, and
# every table comes out sorted.
printf '%s\n' 'r(X,Z)<-p(X,Y),q(Y,Z)' '' 'p(a,b)' '3,4' '1,2' '' 'q(b,c)' '2,x' '4,z' '' >"$T/kb"
printf '%s\n' 'r(X,Z)<-p(X,Y),q(Y,Z)' '' 'p(a,b)' '1,2' '3,4' '' 'q(b,c)' '2,x' '4,z' '' \
  'r(X,Z)' '1,x' '3,z' '' >"$T/expected"
printf 'old result\n' >"$T/old"
# A knowledge base without rules whose result is about as large as itself.
big_kb() {  # ROWS
  { echo; echo 't(a,b)'; seq 1 "$1" | sed 's/.*/v&,w&/'; echo; }
}
big_kb 400 >"$T/big400.kb"      # about 5 KiB
big_kb 8000 >"$T/big8000.kb"    # about 92 KiB, more than a pipe holds

# Permission cases need a user whom permissions bind: as root, they run as
# nobody when setpriv can switch to it and that user can run the binary.
AS_OTHER=()
other_ok=1 other_why=""
if [ "$(id -u)" -eq 0 ]; then
  AS_OTHER=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  if ! command -v setpriv >/dev/null; then
    other_ok=0 other_why="running as root and setpriv is missing"
  elif [ "$(timeout 10 "${AS_OTHER[@]}" "$KBEVAL" 2>/dev/null)" != "Ket parametert kell megadni!" ]; then
    other_ok=0 other_why="running as root and user nobody cannot run $KBEVAL"
  fi
fi
give_other() {  # PATH...: hand to the user of AS_OTHER (a no-op when not root)
  [ "$(id -u)" -ne 0 ] || chown 65534:65534 "$@"
}

# way_env WAY: in a subshell, sets up the way the result file is made:
# tmpfile (the default) or named (the internal variable that refuses
# unnamed files, as some file systems do).
way_env() {
  if [ "$1" = named ]; then export KBEVAL_TEST_NO_TMPFILE=1; else unset KBEVAL_TEST_NO_TMPFILE; fi
}

# A binary built with a sanitizer runs slower and cannot run under an
# address-space limit; an emulated one brings the emulator's own memory,
# mappings and messages.
sanitized=0 emulated=0
grep -q -a -m1 -e __asan_init -e __tsan_init "$PROGRAM" && sanitized=1
[ "$KBEVAL" = "$PROGRAM" ] || emulated=1

# ---- Usage ----

# Any argument count but two: the 28 bytes of the message on stdout, status 1,
# nothing opened or created. The first argument is a pipe: opening it would
# block until the timeout.
for args in "" "kbpipe" "kbpipe res extra"; do
  read -ra argv <<<"$args"
  begin "usage_with_${#argv[@]}_args"
  mkfifo kbpipe
  before=$(snap "$D")
  run "${argv[@]}"
  [ "$RC" = 1 ] || ERR+=("status $RC, want 1")
  printf 'Ket parametert kell megadni!' | cmp -s - "$T/out" || ERR+=("stdout [$(cat "$T/out")]")
  [ ! -s "$T/err" ] || ERR+=("stderr [$(cat "$T/err")], want nothing")
  want_unchanged "$before"
  end
done

# ---- Success and replacing a result ----

# A new result file gets 0666 less the umask.
for um in 022 077 002; do
  begin "new_result_under_umask_$um"
  cp "$T/kb" kb
  (umask "$um" && { run kb res; echo "$RC" >"$T/rc"; })
  RC=$(cat "$T/rc")
  want_success
  want_same res "$T/expected"
  want_mode res "$(printf '%o' $((0666 & ~8#$um)))"
  want_names kb res
  end
done

# An existing result is replaced whole and keeps its permission bits, and
# (as root) its owner and group, on both ways of writing it: a file without
# a name until complete, and the named temporary file used where the file
# system refuses that.
for way in tmpfile named; do
  for mode in 640 604 751; do
    begin "replaced_result_keeps_mode_${mode}_$way"
    cp "$T/kb" kb
    cp "$T/old" res
    chmod "$mode" res
    give_other res
    owner_before=$(stat -c %u:%g res)
    (way_env "$way" && { run kb res; echo "$RC" >"$T/rc"; })
    RC=$(cat "$T/rc")
    want_success
    want_same res "$T/expected"
    want_mode res "$mode"
    [ "$(stat -c %u:%g res)" = "$owner_before" ] || ERR+=("res is owned by $(stat -c %u:%g res), want $owner_before")
    want_names kb res
    end
  done
done

begin same_file_for_both_arguments
cp "$T/kb" kb
chmod 640 kb
run kb kb
want_success
want_same kb "$T/expected"
want_mode kb 640
want_names kb
end

# Symbolic links are followed: the links stay, the file they lead to is
# replaced, or created when the last link dangles; a relative link is read
# from its own folder.
begin symlink_target_replaced
cp "$T/kb" kb
cp "$T/old" res
chmod 640 res
ln -s res link
run kb link
want_success
[ -L link ] && [ "$(readlink link)" = res ] || ERR+=("link is no longer a link to res")
want_same res "$T/expected"
want_mode res 640
want_names kb link res
end

begin symlink_chain_through_subfolder
cp "$T/kb" kb
mkdir sub
cp "$T/old" sub/real
chmod 600 sub/real
ln -s sub/l2 l1
ln -s real sub/l2
run kb l1
want_success
[ "$(readlink l1)" = sub/l2 ] && [ "$(readlink sub/l2)" = real ] || ERR+=("the links changed")
want_same sub/real "$T/expected"
want_mode sub/real 600
want_names kb l1 sub sub/l2 sub/real
end

begin dangling_symlink_creates_target
cp "$T/kb" kb
mkdir sub
ln -s sub/new dangling
run kb dangling
want_success
[ "$(readlink dangling)" = sub/new ] || ERR+=("the link changed")
want_same sub/new "$T/expected"
want_mode sub/new 644
want_names kb dangling sub sub/new
end

# Targets that exist and are not regular files are written directly.
begin dev_null
cp "$T/kb" kb
run kb /dev/null
want_success
[ -c /dev/null ] || ERR+=("/dev/null is no longer a character device")
want_names kb
end

begin dev_stdout_on_a_pipe
cp "$T/kb" kb
timeout 60 "$KBEVAL" kb /dev/stdout 2>"$T/err" | cat >"$T/got"
RC=${PIPESTATUS[0]}
: >"$T/out"
want_success
want_same "$T/got" "$T/expected"
want_names kb
end

# Standard output on a file that the shell writes to before and after: the
# result goes in between, at the shell's offset, and nothing is lost.
begin dev_stdout_on_a_file
cp "$T/kb" kb
{
  echo before
  timeout 60 "$KBEVAL" kb /dev/stdout 2>"$T/err"
  echo "$?" >"$T/rc"
  echo after
} >"$T/got"
RC=$(cat "$T/rc")
: >"$T/out"
{ echo before; cat "$T/expected"; echo after; } >"$T/want"
want_success
want_same "$T/got" "$T/want"
want_names kb
end

begin named_pipe
cp "$T/kb" kb
mkfifo pipe
timeout 60 cat pipe >"$T/got" &
reader=$!
run kb pipe
wait "$reader"
want_success
want_same "$T/got" "$T/expected"
[ -p pipe ] || ERR+=("pipe is no longer a named pipe")
want_names kb pipe
end

# A pipe whose reader goes away before reading: the result, larger than a
# pipe's buffer, cannot be written completely. With SIGPIPE ignored when
# the run began, the failure is all; with SIGPIPE at its default action,
# the failure is reported and the run then ends by SIGPIPE, as other
# programs writing to such a pipe do. (An emulator reports a program's
# death by a signal itself.)
env_signals=0
env --ignore-signal=PIPE --default-signal=PIPE true 2>/dev/null && env_signals=1
reader_gone() {  # NAME: a run into a named pipe whose reader goes away
  begin "$1"
  cp "$T/big8000.kb" kb
  mkfifo pipe
  timeout 60 bash -c 'exec 3<pipe' &
  local reader=$!
  run kb pipe
  wait "$reader"
}
if ((env_signals)); then
  PRE=(env --ignore-signal=PIPE)
  reader_gone named_pipe_reader_gone
  want_failure "Az eredmeny nem irhato: pipe (Broken pipe)"
  want_names kb pipe
  end
  PRE=()
  if ((emulated)); then
    skip named_pipe_reader_gone_ends_by_sigpipe "the emulator reports the signal itself"
  else
    PRE=(env --default-signal=PIPE)
    reader_gone named_pipe_reader_gone_ends_by_sigpipe
    want_failure_by PIPE "Az eredmeny nem irhato: pipe (Broken pipe)"
    want_names kb pipe
    end
    PRE=()
  fi
else
  skip named_pipe_reader_gone "env cannot start a program with a signal ignored"
fi

# ---- Knowledge bases that cannot be read ----

# Each is run twice: with an existing result, which must stay as it is, and
# with a new result name, which must not be created.
kb_unreadable() {  # NAME KB REASON
  begin "kb_$1"
  cp "$T/old" res
  chmod 640 res
  [ "$1" != directory ] || { mkdir "$2" && touch "$2/x"; }
  if [ "$1" = no_permission ]; then
    cp "$T/kb" "$2" && chmod 000 "$2"
    give_other "$D" "$2" res
  fi
  local before
  before=$(snap "$D")
  for result in res new; do
    run "$2" "$result"
    want_failure "A tudasbazis nem olvashato: $2 ($3)"
    want_unchanged "$before"
  done
  end
}
kb_unreadable missing nincs.kb "No such file or directory"
kb_unreadable directory mappa "Is a directory"
# Reading the first page of a process's own memory fails: a read error
# after a successful open.
if [ -r /proc/self/mem ]; then
  kb_unreadable read_error /proc/self/mem "Input/output error"
else
  skip kb_read_error "/proc/self/mem is missing"
fi
if ((other_ok)); then
  PRE=("${AS_OTHER[@]}")
  kb_unreadable no_permission titkos.kb "Permission denied"
  PRE=()
else
  skip kb_no_permission "$other_why"
fi

# ---- Results that cannot be written ----

result_unwritable() {  # NAME RESULT REASON: RESULT relative to the case folder
  local before
  before=$(snap "$D")
  run kb "$2"
  want_failure "Az eredmeny nem irhato: $2 ($3)"
  want_unchanged "$before"
}

begin result_in_missing_folder
cp "$T/kb" kb
result_unwritable missing_folder nincs/res "No such file or directory"
end

begin result_is_a_directory
cp "$T/kb" kb
mkdir mappa
touch mappa/x
result_unwritable directory mappa "Is a directory"
end

begin result_on_dev_full
cp "$T/kb" kb
result_unwritable dev_full /dev/full "No space left on device"
end

if ((other_ok)); then
  PRE=("${AS_OTHER[@]}")
  # Neither an existing result nor a new one can be made in a folder the
  # user may not write.
  begin result_in_read_only_folder
  cp "$T/kb" kb
  mkdir ro
  cp "$T/old" ro/res
  give_other ro ro/res
  chmod 555 ro
  result_unwritable read_only_folder ro/res "Permission denied"
  result_unwritable read_only_folder ro/new "Permission denied"
  chmod 755 ro
  end
  # A file the user may not write is refused although its folder would let
  # a new file be renamed over it.
  begin result_read_only_file
  cp "$T/kb" kb
  cp "$T/old" res
  chmod 444 res
  give_other "$D" kb
  result_unwritable read_only_file res "Permission denied"
  end
  PRE=()
else
  skip result_in_read_only_folder "$other_why"
  skip result_read_only_file "$other_why"
fi

# A write error: the file size limit stops the result after 1 KiB (with
# SIGXFSZ ignored, write fails with EFBIG). With the same file for both
# arguments, the knowledge base must survive.
begin result_write_error
cp "$T/big400.kb" kb
cp "$T/old" res
chmod 640 res
before=$(snap "$D")
(trap '' XFSZ && ulimit -f 1 && { run kb res; echo "$RC" >"$T/rc"; })
RC=$(cat "$T/rc")
want_failure "Az eredmeny nem irhato: res (File too large)"
want_unchanged "$before"
end

# The file size limit with SIGXFSZ at its default action: the write past
# it raises SIGXFSZ; the failure is reported, the new file removed on both
# ways of writing, and the run ends by SIGXFSZ. Not through timeout, which
# would report a core dump of its own.
if ((emulated)); then
  skip result_past_file_size_limit "the emulator reports the signal itself"
elif ((env_signals)); then
  for way in tmpfile named; do
    begin "result_past_file_size_limit_ends_by_sigxfsz_$way"
    cp "$T/big400.kb" kb
    cp "$T/old" res
    chmod 640 res
    before=$(snap "$D")
    {
      (way_env "$way" && ulimit -f 1 && ulimit -c 0 &&
        exec env --default-signal=XFSZ "$KBEVAL" kb res >"$T/out" 2>"$T/err")
      RC=$?
    } 2>/dev/null
    want_failure_by XFSZ "Az eredmeny nem irhato: res (File too large)"
    want_unchanged "$before"
    end
  done
fi

begin same_file_write_error_keeps_kb
cp "$T/big400.kb" kb
before=$(snap "$D")
(trap '' XFSZ && ulimit -f 1 && { run kb kb; echo "$RC" >"$T/rc"; })
RC=$(cat "$T/rc")
want_failure "Az eredmeny nem irhato: kb (File too large)"
want_unchanged "$before"
end

# A full disk: a 128 KiB file system mounted in a private mount namespace.
# The result of big8000.kb needs about 92 KiB, so neither a separate result
# nor a second copy of a knowledge base that is itself the result fits.
full_disk() {  # inside the namespace: $1 the mount point
  mount -t tmpfs -o size=128k kbeval-test "$1" || return 9
  cp "$T/old" "$1/res" && chmod 640 "$1/res"
  cp "$T/big8000.kb" "$1/same.kb"
  snap "$1" >"$T/fd_before"
  timeout 60 "$KBEVAL" "$T/big8000.kb" "$1/res" >"$T/fd_out1" 2>"$T/fd_err1"
  echo $? >"$T/fd_rc1"
  timeout 60 "$KBEVAL" "$1/same.kb" "$1/same.kb" >"$T/fd_out2" 2>"$T/fd_err2"
  echo $? >"$T/fd_rc2"
  snap "$1" >"$T/fd_after"
}
begin result_on_full_disk
mkdir mnt
export -f full_disk snap
export T KBEVAL
# shellcheck disable=SC2016  # $0 is expanded by the inner shell
if command -v unshare >/dev/null && unshare -m bash -c 'full_disk "$0"' "$D/mnt" 2>"$T/fd_setup"; then
  for i in 1 2; do
    cp "$T/fd_out$i" "$T/out"
    cp "$T/fd_err$i" "$T/err"
    RC=$(cat "$T/fd_rc$i")
    [ "$i" = 1 ] && r="$D/mnt/res" || r="$D/mnt/same.kb"
    want_failure "Az eredmeny nem irhato: $r (No space left on device)"
  done
  cmp -s "$T/fd_before" "$T/fd_after" || ERR+=("the full file system changed: $(diff "$T/fd_before" "$T/fd_after" | grep '^[<>]' | head -4 | tr '\n' ' ')")
  end
else
  cd "$T" || exit 2
  skip result_on_full_disk "cannot mount a small file system here ($(head -c 100 "$T/fd_setup"))"
fi

# Without /proc an unnamed file is linked by its descriptor, which root may
# always do; another user's run does the same where the kernel allows it
# (since Linux 6.10) and falls back to the named temporary file elsewhere.
# Both give the result and leave nothing else. (A sanitized binary needs
# /proc.)
no_proc() {  # inside a private mount namespace: $1 the case folder
  mount -t tmpfs kbeval-test /proc || return 9
  cd "$1" && timeout 60 "$KBEVAL" kb res >"$T/np_out1" 2>"$T/np_err1"
  echo $? >"$T/np_rc1"
  timeout 60 "${AS_OTHER[@]}" "$KBEVAL" kb other/res >"$T/np_out2" 2>"$T/np_err2"
  echo $? >"$T/np_rc2"
}
export -f no_proc
export AS_OTHER_LIST="${AS_OTHER[*]}"
if ((sanitized || emulated)); then
  skip result_without_proc "a sanitized or emulated program needs /proc"
elif ((!other_ok)); then
  skip result_without_proc "$other_why"
else
  begin result_without_proc
  cp "$T/kb" kb
  cp "$T/old" res
  mkdir other
  give_other other
  # shellcheck disable=SC2016  # $0 is expanded by the inner shell
  if command -v unshare >/dev/null &&
    unshare -m bash -c 'AS_OTHER=($AS_OTHER_LIST); no_proc "$0"' "$D" 2>"$T/np_setup"; then
    for i in 1 2; do
      cp "$T/np_out$i" "$T/out"
      cp "$T/np_err$i" "$T/err"
      RC=$(cat "$T/np_rc$i")
      want_success
    done
    want_same res "$T/expected"
    want_same other/res "$T/expected"
    want_names kb res other other/res
    end
  else
    cd "$T" || exit 2
    skip result_without_proc "cannot mount over /proc here ($(head -c 100 "$T/np_setup"))"
  fi
fi

# ---- Stopped by a signal ----

# A run of about half a second that reads, evaluates and writes for long
# enough to be stopped in each: a join of 100000 rows with 8 partners each,
# and a result of about 27 MiB (an eighth of that for a sanitized binary,
# which runs slower). The knowledge base comes through a named pipe when the run
# is to be stopped while reading or evaluating: the reading cannot end
# before the test has written all of it, and the pipe is closed once it is
# read. Writing has begun when the run holds a file of the case folder open.
sig_rows=100000
((sanitized)) && sig_rows=12500
awk -v n="$sig_rows" 'BEGIN {
  print "r(A,B,C)<-p(A,B),q(B,C)"; print "s(C,A)<-r(A,B,C)"; print ""
  print "p(a,b)"; for (i = n; i > 0; i--) printf "a%d,b%d\n", i, i % 1000; print ""
  print "q(b,c)"; for (j = 0; j < 1000; j++) for (k = 0; k < 8; k++) printf "b%d,c%d_%d\n", j, j, k
  print "" }' >"$T/sig.kb"
"$KBEVAL" "$T/sig.kb" "$T/sig.expected" || { echo "FAIL: the run to be stopped does not succeed"; exit 1; }

# ---- Tables written while the rest is read ----

# The rules and tables of sig.kb, with large tables that no rule names
# before p and q (a and b, 70000 rows each in a shuffled order, a hundred of
# them twice), then a small one (c), and one more after p and q (e). The
# tables from the first on that no rule names go into the new result file
# while the rest is read and evaluated, and their rows are let go; e waits
# for the end with the rest. The named temporary file (KBEVAL_TEST_NO_TMPFILE)
# takes everything at the end: its result is the reference.
early_table() {  # NAME ROWS
  awk -v t="$1" -v n="$2" 'BEGIN {
    print t "(x,y)"
    for (i = 0; i < n; i++) { k = (i * 7919) % n; printf "%s%06d,w%06d\n", t, k, k % 1000 }
    for (i = 0; i < 100; i++) printf "%s%06d,w%06d\n", t, 3 * i, (3 * i) % 1000
    print "" }'
}
{
  head -n 3 "$T/sig.kb"
  early_table a 70000
  early_table b 70000
  printf '%s\n' 'c(x)' c2 c1 c0 c2 ''
  tail -n +4 "$T/sig.kb"
  early_table e 70000
} >"$T/early.kb"
KBEVAL_TEST_NO_TMPFILE=1 "$KBEVAL" "$T/early.kb" "$T/early.expected" ||
  { echo "FAIL: the run with tables written early does not succeed"; exit 1; }
# The reference's own first table: every row once, in order.
begin early_reference_is_sorted
sed -n '/^a(x,y)$/,/^$/p' "$T/early.expected" >"$T/early.a"
awk 'BEGIN { print "a(x,y)"; for (k = 0; k < 70000; k++) printf "a%06d,w%06d\n", k, k % 1000; print "" }' |
  cmp -s - "$T/early.a" || ERR+=("table a of the reference is not its rows sorted once each")
end

# Replacing a result, on one thread and on two: the same bytes as the
# reference, the old file's mode, nothing else left.
for threads in 1 2; do
  begin "early_tables_on_${threads}_threads"
  cp "$T/old" res
  chmod 640 res
  (export KBEVAL_THREADS=$threads && run "$T/early.kb" res && echo "$RC" >"$T/rc")
  RC=$(cat "$T/rc")
  want_success
  want_same res "$T/early.expected"
  want_mode res 640
  want_names res
  end
done

# The disk fills while the first tables are written: the failure is told
# at the end, and the file system is as it was.
early_full_disk() {  # inside the namespace: $1 the mount point
  mount -t tmpfs -o size=512k kbeval-test "$1" || return 9
  cp "$T/old" "$1/res" && chmod 640 "$1/res"
  snap "$1" >"$T/efd_before"
  timeout 60 "$KBEVAL" "$T/early.kb" "$1/res" >"$T/out" 2>"$T/err"
  echo $? >"$T/efd_rc"
  snap "$1" >"$T/efd_after"
}
begin early_tables_on_full_disk
mkdir mnt
export -f early_full_disk snap
export T KBEVAL
# shellcheck disable=SC2016  # $0 is expanded by the inner shell
if command -v unshare >/dev/null && unshare -m bash -c 'early_full_disk "$0"' "$D/mnt" 2>"$T/efd_setup"; then
  RC=$(cat "$T/efd_rc")
  want_failure "Az eredmeny nem irhato: $D/mnt/res (No space left on device)"
  cmp -s "$T/efd_before" "$T/efd_after" || ERR+=("the full file system changed: $(diff "$T/efd_before" "$T/efd_after" | grep '^[<>]' | head -4 | tr '\n' ' ')")
  end
else
  cd "$T" || exit 2
  skip early_tables_on_full_disk "cannot mount a small file system here ($(head -c 100 "$T/efd_setup"))"
fi
mkfifo "$T/sig.fifo"

# send_when PID SIGNAL read|write: sends SIGNAL to PID once it has read
# the knowledge base (closed the pipe), or once it holds a file of the case
# folder open (its new result), and prints that file's name as the process
# sees it; fails if the process ends first. Watches every millisecond.
send_when() {
  perl -e '
    my ($pid, $sig, $what, $pipe, $dir) = @ARGV;
    for (1 .. 60000) {
      opendir(my $h, "/proc/$pid/fd") or exit 1;
      my @links = grep { defined } map { readlink("/proc/$pid/fd/$_") } readdir $h;
      if ($what eq "read" ? !grep { $_ eq $pipe } @links : grep { index($_, "$dir/") == 0 } @links) {
        select(undef, undef, undef, 0.05) if $what eq "read";  # well into evaluating
        kill $sig, $pid;
        print grep { index($_, "$dir/") == 0 } @links;
        exit 0;
      }
      select(undef, undef, undef, 0.001);
    }
    exit 1' "$1" "$2" "$3" "$T/sig.fifo" "$D"
}

# The run stopped, exiting by the signal: the folder is as it was. Or it
# had finished: the complete result, with the old file's mode and owner.
want_stopped_or_complete() {  # BEFORE SIGNAL_NUMBER
  [ ! -s "$T/out" ] || ERR+=("stdout [$(head -c 200 "$T/out")], want nothing")
  [ ! -s "$T/err" ] || ERR+=("stderr [$(head -c 200 "$T/err")], want nothing")
  if [ "$RC" = $((128 + $2)) ] && [ "$(snap "$D")" = "$1" ]; then
    return
  fi
  [ "$RC" = 0 ] || [ "$RC" = $((128 + $2)) ] || ERR+=("status $RC, want 0 or $((128 + $2))")
  want_same res "$T/$SIG_KB.expected"
  want_mode res 640
  [ "$(stat -c %u:%g res)" = "$owner_before" ] || ERR+=("res is owned by $(stat -c %u:%g res), want $owner_before")
  want_names res
}

# stopped WAY SIGNAL MOMENT [IGNORED]: replaces res (mode 640, as root owned
# by another user), sending SIGNAL while reading, evaluating or writing.
# kbeval starts with SIGINT, SIGQUIT and SIGNAL at their default action (a
# background job of a script has the first two ignored), or with IGNORED
# ignored.
SIG_KB=sig  # the knowledge base of a stopped run: $T/$SIG_KB.kb
stopped() {
  local way=$1 sig=$2 moment=$3 ignored=${4:-} kb=$T/sig.fifo pid before start
  local tabla=""
  [ "$SIG_KB" = sig ] || tabla=_$SIG_KB
  begin "${ignored:+ignored_}${sig}_while_${moment}_$way$tabla"
  cp "$T/old" res
  chmod 640 res
  give_other res
  owner_before=$(stat -c %u:%g res)
  before=$(snap "$D")
  [ "$moment" != writing ] || kb=$T/$SIG_KB.kb
  # shellcheck disable=SC2054  # one argument: a list of signals
  start=(env --default-signal=INT,QUIT)
  [ "$sig" = KILL ] || start=(env --default-signal="INT,QUIT,$sig")
  [ -z "$ignored" ] || start+=(--ignore-signal="$ignored")
  # The shell's own notice of a job that a signal ended is not wanted here.
  {
    (way_env "$way" && ulimit -c 0 && exec "${start[@]}" "$KBEVAL" "$kb" res >"$T/out" 2>"$T/err") &
    pid=$!
    case $moment in
      reading)
        exec 3<>"$T/sig.fifo"
        timeout 60 head -c $(($(stat -c %s "$T/$SIG_KB.kb") / 2)) "$T/$SIG_KB.kb" >&3
        kill -s "$sig" "$pid"
        exec 3>&- ;;
      evaluating)
        exec 3<>"$T/sig.fifo"
        timeout 60 cat "$T/$SIG_KB.kb" >&3
        exec 3>&-
        send_when "$pid" "$sig" read >/dev/null ;;
      writing)
        # The way of writing shows: a file without a name, or a named
        # temporary file.
        local new_file
        if new_file=$(send_when "$pid" "$sig" write); then
          if [ "$way" = tmpfile ]; then
            [[ $new_file == "$D/#"*" (deleted)" ]] || ERR+=("wrote [$new_file], want an unnamed file")
          else
            [[ $new_file == "$D"/.kbeval-* ]] || ERR+=("wrote [$new_file], want a named temporary file")
          fi
        else
          ERR+=("the run ended before it was seen writing")
        fi ;;
    esac
    wait "$pid"
    RC=$?
  } 2>/dev/null
  if [ -n "$ignored" ]; then
    want_success
    want_same res "$T/$SIG_KB.expected"
  else
    want_stopped_or_complete "$before" "$(kill -l "$sig")"
  fi
  end
}

if ((emulated)); then
  skip stopped_by_signals "the emulator takes the signals and reports some itself"
elif env --default-signal=INT true 2>/dev/null; then
  # SIGKILL leaves nothing only where the new file has no name until
  # complete; the named temporary file is removed on the other four.
  for moment in reading evaluating writing; do
    for sig in HUP INT QUIT TERM KILL; do stopped tmpfile "$sig" "$moment"; done
    for sig in HUP INT QUIT TERM; do stopped named "$sig" "$moment"; done
  done
  # Every other signal whose default action ends a process, sent by
  # another process, ends the run the same way, on the named temporary file
  # in each phase; SIGPIPE and SIGXFSZ, which a failing write also raises,
  # among them. A real-time signal stands for the rest of its kind.
  for sig in ALRM USR1 USR2 PIPE XFSZ XCPU VTALRM PROF RTMIN; do
    for moment in reading evaluating writing; do stopped named "$sig" "$moment"; done
    stopped tmpfile "$sig" writing
  done
  # A signal ignored when the run began stays ignored: the run completes.
  stopped named INT writing INT
  stopped tmpfile HUP writing HUP
  stopped named PIPE writing PIPE
  # Stopped while it evaluates, a run that has written its first tables
  # into the new file already leaves nothing of it.
  SIG_KB=early
  for sig in TERM KILL; do stopped tmpfile "$sig" evaluating; done
  SIG_KB=sig
else
  skip stopped_by_signals "env cannot start a program with default signal actions"
fi

# ---- Out of memory ----

# An address-space limit stops the run in each phase: status 2 and the
# memory message, an existing result as it was and a new one not created,
# on both ways of writing. The limits stand above B, the least limit (in
# KiB) under which the small run succeeds, found by bisection; its last
# allocation is the writer's buffer of 1 MiB:
#   reading        B + 4 MiB: a 6 MiB knowledge base can be neither mapped
#                  nor read into memory;
#   rules          B + 15 MiB: a product of three tables of 1000 rows that
#                  share no variable (10^9 rows);
#   normalisation  B + 15 MiB: 400000 rows, read in B + 11 MiB, sorted in
#                  B + 20;
#   writing        B - 256 KiB: the small run, whose writer cannot get its
#                  buffer once the new file is open.
# The sanitizers reserve far more address space than any such limit. An
# emulator's own mappings count against the limit and grow with the run:
# there only the product, which needs tens of GiB, is stopped, under 1 GiB.
limited() {  # KIB KB RESULT WAY: kbeval alone under the address-space limit KIB
  # shellcheck disable=SC2016  # expanded by the inner shell
  (way_env "$4" && PRE=(bash -c 'ulimit -v "$0" && exec "$@"' "$1") && run "$2" "$3" && echo "$RC" >"$T/rc")
  RC=$(cat "$T/rc")
}
if ((sanitized)); then
  skip out_of_memory "the binary is built with a sanitizer"
else
  {
    echo 'x(A,B,C,D,E,F)<-p(A,B),q(C,D),r(E,F)'
    echo
    for t in p q r; do
      echo "$t(a,b)"
      seq 1 1000 | sed "s/.*/&,$t&/"
      echo
    done
  } >"$T/product.kb"
  awk 'BEGIN { print ""; print "t(a,b)"; for (i = 400000; i > 0; i--) printf "v%d,w%d\n", i, i; print "" }' >"$T/sort.kb"

  if ((emulated)); then
    B=1048576 phases=("rules product.kb 0")
  else
    begin small_run_under_least_limit
    lo=1024 hi=65536
    while ((hi - lo > 32)); do
      mid=$(((lo + hi) / 2))
      limited "$mid" "$T/kb" small.res tmpfile
      if [ "$RC" = 0 ]; then hi=$mid; else lo=$mid; fi
    done
    B=$hi
    limited "$B" "$T/kb" small.res tmpfile
    want_success
    want_same small.res "$T/expected"
    end
    phases=("reading sort.kb 4096" "rules product.kb 15360" "normalisation sort.kb 15360" "writing kb -256")
  fi

  for c in "${phases[@]}"; do
    read -r phase kb extra <<<"$c"
    for way in tmpfile named; do
      begin "out_of_memory_while_${phase}_$way"
      cp "$T/old" res
      before=$(snap "$D")
      for result in res new; do
        limited $((B + extra)) "$T/$kb" "$result" "$way"
        want_failure "Elfogyott a memoria, az eredmeny nem keszult el: $result"
        want_unchanged "$before"
      done
      end
    done
  done
fi

echo "cli: $passed passed, $failed failed, $skipped skipped"
((failed == 0))
