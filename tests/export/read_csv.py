"""Reads an exported CSV file with Python's own csv module, in code page 932,
and prints its rows as JSON: an independent reader for the export tests."""
import csv
import json
import sys


def main():
    with open(sys.argv[1], encoding="cp932", newline="") as f:
        rows = list(csv.reader(f, strict=True))
    json.dump(rows, sys.stdout, ensure_ascii=True)


if __name__ == "__main__":
    main()
