#!/usr/bin/env python3
"""Writes the sample mail folder examples/inbox in CP932 (run from the repository root or here).

The sample command searches the bodies of unread mails for 会議; the folder holds mails that
match in the body, only in the subject, only when read, and near misses."""
import os

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "inbox")

MAILS = [
    # file, flags, subject, body, line end
    ("01.eml", "", "来週の会議について", "田中です。\n来週の会議は火曜日の十時からです。\n資料は前日までにお送りします。\n", "\n"),
    ("02.eml", "", "会議室の予約", "鈴木です。\n明日は大部屋を押さえました。\n", "\n"),
    ("03.eml", "R", "Re: 予算会議", "佐藤です。\n予算会議の議事録を添付します。\n", "\r\n"),
    ("04.eml", "", "お昼のお知らせ", "本日のお弁当は十二時に届きます。\n", "\n"),
    ("05.eml", "S", "ソフトウェア更新", "高橋です。\nソフトウェア更新の件、次の会議で決めましょう。\n", "\r\n"),
    ("06.eml", "", "表計算の使い方", "伊藤です。\n表計算ソフトの使い方をまとめました。\n", "\n"),
    ("07.eml", "", "会議の日程調整", "渡辺です。\n会議の候補日を三つ挙げます。\n・月曜\n・水曜\n・金曜\n", "\n"),
    ("08.eml", "RS", "出張報告", "山本です。\n大阪出張の報告です。\n", "\n"),
    ("09.eml", "", "Weekly report", "中村です。\nWEEKLY の会議メモです。\n", "\r\n"),
    ("10.eml", "", "懇親会のご案内", "小林です。\n懇親会は 会 議 室ではなく食堂で行います。\n", "\n"),
    ("11.eml", "RS", "会議のお礼", "加藤です。\n先日の会議ではありがとうございました。\n", "\n"),
    ("12.eml", "", "定例", "吉田です。\n明日の定例会議は中止です。\n", "\n"),
]

os.makedirs(HERE, exist_ok=True)
for i, (name, flags, subject, body, eol) in enumerate(MAILS, 1):
    header = [
        f"From: sender{i}@example.jp",
        "To: you@example.jp",
        f"Subject: {subject}",
        f"Date: Mon, {i} Dec 2026 09:{i:02d}:00 +0900",
        f"Message-ID: <sample{i}@example.jp>",
        "MIME-Version: 1.0",
        "Content-Type: text/plain; charset=Shift_JIS",
    ]
    text = eol.join(header) + eol + eol + body.replace("\n", eol)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(text.encode("cp932"))

state = ["; Stand-in host folder state: one line per mail, flags R read, S selected, - neither",
         "name=受信箱"]
state += [f"{name} {flags or '-'}" for name, flags, *_ in MAILS]
with open(os.path.join(HERE, "folder.state"), "wb") as f:
    f.write(("\r\n".join(state) + "\r\n").encode("cp932"))

# ---- The same mails as a Maildir, encoded as real Japanese mail is -------------------------
# Unread mails sit in new/, read ones in cur/ with ":2,S"; selected ones carry the F flag.
# Each mail uses one of the usual encodings; two more show an attachment that is not searched
# and a character with no CP932 form.
import base64
import quopri

MAILDIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "maildir")
EXTRA = [
    ("13", "", "添付ファイルの送付", "松本です。\n資料を添付します。\n", "\n"),
    ("14", "", "絵文字テスト", "井上です。\n𠮷野家で会議の後に昼食🍱をとりました。\n", "\n"),
]


def encoded_word(text, charset, codec, q=False):
    data = text.encode(codec)
    if q:
        return f"=?{charset}?Q?" + "".join(f"={b:02X}" for b in data) + "?="
    return f"=?{charset}?B?" + base64.b64encode(data).decode() + "?="


def text_part(body, style):
    """Content headers and encoded body for one of the encodings."""
    if style == "jis":
        return ["Content-Type: text/plain; charset=ISO-2022-JP", "Content-Transfer-Encoding: 7bit"], body.encode("iso2022_jp").decode("ascii")
    if style == "utf8b64":
        data = base64.encodebytes(body.encode("utf-8")).decode("ascii").rstrip("\n")
        return ["Content-Type: text/plain; charset=UTF-8", "Content-Transfer-Encoding: base64"], data + "\n"
    data = quopri.encodestring(body.encode("cp932")).decode("ascii")
    return ["Content-Type: text/plain; charset=Shift_JIS", "Content-Transfer-Encoding: quoted-printable"], data


STYLES = ["jis", "utf8b64", "sjisqp"]
SUBJECT = {"jis": ("ISO-2022-JP", "iso2022_jp", False), "utf8b64": ("UTF-8", "utf-8", False),
           "sjisqp": ("Shift_JIS", "cp932", True)}

for sub in ("cur", "new", "tmp"):
    os.makedirs(os.path.join(MAILDIR, sub), exist_ok=True)
    for old in os.listdir(os.path.join(MAILDIR, sub)):
        os.remove(os.path.join(MAILDIR, sub, old))
    if sub == "tmp":
        open(os.path.join(MAILDIR, sub, ".keep"), "w").close()
for i, (name, flags, subject, body, eol) in enumerate(MAILS + EXTRA, 1):
    style = "utf8b64" if i == 14 else STYLES[(i - 1) % 3]
    charset, codec, q = SUBJECT[style]
    header = [
        f"From: sender{i}@example.jp",
        "To: you@example.jp",
        "Subject: " + encoded_word(subject, charset, codec, q),
        f"Date: Mon, {i} Dec 2026 09:{i:02d}:00 +0900",
        f"Message-ID: <maildir{i}@example.jp>",
        "MIME-Version: 1.0",
    ]
    if i in (4, 13):
        # multipart/mixed: the text, then an attachment (its text mentions 会議 but is not searched)
        content, data = text_part(body, "jis")
        attachment = base64.encodebytes("会議資料（添付）\n".encode("utf-8")).decode("ascii")
        header.append('Content-Type: multipart/mixed; boundary="sample-boundary"')
        lines = header + ["", "This is a multi-part message in MIME format.", "--sample-boundary"] + content + [""]
        lines += data.rstrip("\n").split("\n")
        lines += ["--sample-boundary", 'Content-Type: text/plain; charset=UTF-8; name="memo.txt"',
                  "Content-Transfer-Encoding: base64", 'Content-Disposition: attachment; filename="memo.txt"', ""]
        lines += attachment.rstrip("\n").split("\n") + ["--sample-boundary--", ""]
    else:
        content, data = text_part(body, style)
        lines = header + content + [""] + data.rstrip("\n").split("\n") + [""]
    text = "\n".join(lines).replace("\n", eol)
    unique = f"17655{i:05d}.M{i}P1000.sample"
    if "R" in flags:
        path = os.path.join(MAILDIR, "cur", unique + ":2," + ("FS" if "S" in flags else "S"))
    elif "S" in flags:
        path = os.path.join(MAILDIR, "cur", unique + ":2,F")
    else:
        path = os.path.join(MAILDIR, "new", unique)
    with open(path, "wb") as f:
        f.write(text.encode("ascii"))
