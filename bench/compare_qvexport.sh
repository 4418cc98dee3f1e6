#!/bin/sh
# Runs two qvexport builds over the same mail store with several searches (header, body, both;
# plain, case-ignoring, case-sensitive, regular expression) and compares what they export:
# the listing and every exported file, byte for byte. For checking that a speed change leaves
# the results alone.
#
# usage: compare_qvexport.sh OLD_QVEXPORT NEW_QVEXPORT MAIL_STORE
set -eu
old=$1 new=$2 store=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
run() {  # run NAME ARGS...
    name=$1
    shift
    for which in old new; do
        eval bin=\$$which
        mkdir "$work/$which"
        "$bin" -d "$work/$which" "$@" "$store" >"$work/$which.out" 2>"$work/$which.err" || true
        sed "s|$work/$which|OUT|g" "$work/$which.out" >"$work/$which.list"
        # The summary's timing differs from run to run.
        sed -E "s|$work/$which|OUT|g; s/\([0-9.]+ s, [0-9]+ mails\/s\)//" "$work/$which.err" >"$work/$which.errs"
    done
    count=$(ls "$work/new" | wc -l)
    if diff -r "$work/old" "$work/new" >/dev/null && cmp -s "$work/old.list" "$work/new.list" &&
        cmp -s "$work/old.errs" "$work/new.errs"; then
        echo "same      $count exported: $name"
    else
        echo "DIFFERENT $count exported: $name"
        status=1
    fi
    rm -rf "$work/old" "$work/new"
}
run "no condition"
run "body text" -f 会議 -p body
run "body text, no hits" -f 該当しない語 -p body
run "body text, case ignored" -f "tel 03" -p body
run "body text, case-sensitive" -c -f "TEL" -p body
run "header text" -f 資料送付 -p header
run "both, case ignored" -f "sample mailer" -p both
run "both text" -f 田中 -p both
run "body regexp" -r -f "会議|打ち合わせ" -p body
run "header regexp" -r -f "^Subject: .*(進捗|請求)" -p header
run "both regexp, case-sensitive" -r -c -f "株式会社.*営業部|Re: " -p both
run "body regexp, line start" -r -f "^次回" -p body
run "attachments" --attachments -f 会議 -p body
run "body text, no CP932 form" -f 〓 -p body
run "body text, half-width" -f ｶﾀｶﾅ -p body
run "body regexp, NEC row 13" -r -f "[①-⑳]|～" -p body
run "header text, encoded" -f 件名 -p header
exit $status
