#!/usr/bin/env python3
"""Writes db/categories-1.sql .. db/categories-4.sql from the mall's catalogue (a TSV with a header).

The scripts ship as data; run this only when the catalogue changes:
    python3 tools/gen_catalogue_sql.py ../shared/catalogue.tsv db
Each script holds whole top categories, one complete statement per line.
"""
import csv
import pathlib
import sys


def sql_text(value: str) -> str:
    return "'" + value.replace("'", "''") + "'"


def main(tsv_path: str, out_dir: str) -> None:
    with open(tsv_path, encoding="utf-8", newline="") as f:
        rows = list(csv.DictReader(f, delimiter="\t"))
    groups = []  # top categories in catalogue order, each with its rows
    for row in rows:
        if not groups or groups[-1][0] != row["CATEGORY_ID"]:
            groups.append((row["CATEGORY_ID"], []))
        groups[-1][1].append(row)
    files = 4
    per_file = -(-len(groups) // files)
    for index in range(files):
        lines = []
        for _, members in groups[index * per_file:(index + 1) * per_file]:
            for row in members:
                lines.append(
                    "insert into CATEGORIES(CATEGORY_ID, CATEGORY_NAME, SUB_CATEGORY_ID, SUB_CATEGORY_NAME) "
                    f"values({int(row['CATEGORY_ID'])}, {sql_text(row['CATEGORY_NAME'])}, "
                    f"{int(row['SUB_CATEGORY_ID'])}, {sql_text(row['SUB_CATEGORY_NAME'])});")
        target = pathlib.Path(out_dir) / f"categories-{index + 1}.sql"
        # UTF-8 with its byte-order mark, so the runner never guesses.
        target.write_bytes(b"\xef\xbb\xbf" + ("\r\n".join(lines) + "\r\n").encode("utf-8"))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
