#!/usr/bin/env python3
"""Writes a Maildir of N realistic Japanese mails for the qvexport benchmark.

usage: make_maildir.py DIR N

About 3 KB each; half of them MIME-encoded (ISO-2022-JP 7bit, base64 UTF-8, quoted-printable
Shift_JIS, a multipart with an attachment), half 8-bit (raw UTF-8 or Shift_JIS). About one in
ten mentions 会議 in its body, one in twenty 打ち合わせ; a quarter are read (cur/ with :2,S)."""
import base64
import os
import quopri
import random
import sys

SENTENCES = [
    "お世話になっております。", "先日はありがとうございました。", "資料を確認いたしました。",
    "来週の予定についてご連絡します。", "添付の見積書をご確認ください。", "ご不明な点があればお知らせください。",
    "プロジェクトの進捗は順調です。", "納期について相談させてください。", "担当者が不在のため、折り返しご連絡します。",
    "サーバーの保守作業を実施します。", "請求書を郵送いたしました。", "今月末までにご回答をお願いします。",
    "新しいメンバーが参加します。", "出張の報告書をまとめました。", "システムの更新は完了しました。",
    "品質管理の手順を見直しました。", "ご提案の内容を社内で検討しております。", "引き続きよろしくお願いいたします。",
]
SUBJECTS = ["ご連絡", "資料送付の件", "見積もりについて", "進捗報告", "日程調整のお願い", "お知らせ", "Re: ご相談",
            "請求書の件", "作業完了のご報告", "定例報告"]
NAMES = ["田中", "鈴木", "佐藤", "高橋", "伊藤", "渡辺", "山本", "中村", "小林", "加藤"]


def body_text(rng, i):
    lines = [f"{rng.choice(NAMES)}様", "", f"{rng.choice(NAMES)}です。"]
    while sum(len(l) for l in lines) < 900:
        lines.append("".join(rng.choice(SENTENCES) for _ in range(2)))
    if i % 10 == 3:
        lines.insert(rng.randrange(3, len(lines)), "次回の会議は木曜日の午後です。")
    if i % 20 == 7:
        lines.insert(rng.randrange(3, len(lines)), "打ち合わせの場所を変更します。")
    lines += ["", "--", "株式会社サンプル 営業部", "TEL 03-0000-0000"]
    return "\n".join(lines) + "\n"


def encoded_word(text, charset, codec):
    return f"=?{charset}?B?" + base64.b64encode(text.encode(codec)).decode() + "?="


def mail(rng, i):
    subject = rng.choice(SUBJECTS) + f" ({i})"
    body = body_text(rng, i)
    kind = i % 8
    header = [
        f"Return-Path: <sender{i % 97}@example.co.jp>",
        f"Received: from mx{i % 5}.example.co.jp (mx{i % 5}.example.co.jp [192.0.2.{i % 250}]) by mail.example.jp with ESMTP id {i:08X}; Mon, 7 Dec 2026 09:00:00 +0900",
        f"From: {encoded_word(rng.choice(NAMES), 'ISO-2022-JP', 'iso2022_jp')} <sender{i % 97}@example.co.jp>",
        "To: you@example.jp",
        f"Date: Mon, {1 + i % 28} Dec 2026 {i % 24:02d}:{i % 60:02d}:00 +0900",
        f"Message-ID: <{i}.bench@example.co.jp>",
        "MIME-Version: 1.0",
        "X-Mailer: Sample Mailer 1.0",
    ]
    if kind == 0:  # ISO-2022-JP, 7bit
        header += ["Subject: " + encoded_word(subject, "ISO-2022-JP", "iso2022_jp"),
                   "Content-Type: text/plain; charset=ISO-2022-JP", "Content-Transfer-Encoding: 7bit"]
        data = body.encode("iso2022_jp")
    elif kind == 1:  # UTF-8, base64
        header += ["Subject: " + encoded_word(subject, "UTF-8", "utf-8"),
                   "Content-Type: text/plain; charset=UTF-8", "Content-Transfer-Encoding: base64"]
        data = base64.encodebytes(body.encode("utf-8"))
    elif kind == 2:  # Shift_JIS, quoted-printable
        header += ["Subject: " + encoded_word(subject, "Shift_JIS", "cp932"),
                   "Content-Type: text/plain; charset=Shift_JIS", "Content-Transfer-Encoding: quoted-printable"]
        data = quopri.encodestring(body.encode("cp932"))
    elif kind == 3:  # multipart with an attachment
        header += ["Subject: " + encoded_word(subject, "UTF-8", "utf-8"),
                   'Content-Type: multipart/mixed; boundary="b' + str(i) + '"']
        attachment = base64.encodebytes(bytes(rng.randrange(256) for _ in range(300)))
        data = (f"--b{i}\nContent-Type: text/plain; charset=ISO-2022-JP\nContent-Transfer-Encoding: 7bit\n\n".encode()
                + body[: len(body) * 2 // 3].encode("iso2022_jp")
                + f"\n--b{i}\nContent-Type: application/octet-stream; name=\"a.bin\"\n"
                  f"Content-Disposition: attachment; filename=\"a.bin\"\nContent-Transfer-Encoding: base64\n\n".encode()
                + attachment + f"--b{i}--\n".encode())
    elif kind in (4, 5):  # raw UTF-8, 8bit
        header += ["Subject: " + subject, "Content-Type: text/plain; charset=UTF-8", "Content-Transfer-Encoding: 8bit"]
        return ("\n".join(header) + "\n\n").encode("utf-8") + body.encode("utf-8")
    else:  # raw Shift_JIS, 8bit
        header += ["Subject: " + subject, "Content-Type: text/plain; charset=Shift_JIS", "Content-Transfer-Encoding: 8bit"]
        return ("\n".join(header) + "\n\n").encode("cp932") + body.encode("cp932")
    return ("\n".join(header) + "\n\n").encode("ascii") + data


def main():
    root, count = sys.argv[1], int(sys.argv[2])
    rng = random.Random(12)
    for sub in ("cur", "new", "tmp"):
        os.makedirs(os.path.join(root, sub), exist_ok=True)
    for i in range(count):
        unique = f"{1765000000 + i}.M{i}P{1000 + i % 50}.bench"
        path = os.path.join(root, "cur", unique + ":2,S") if i % 4 == 1 else os.path.join(root, "new", unique)
        with open(path, "wb") as f:
            f.write(mail(rng, i))


if __name__ == "__main__":
    main()
