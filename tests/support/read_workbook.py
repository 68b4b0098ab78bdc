#!/usr/bin/python3
"""Prints what a spreadsheet reader finds in an .xlsx workbook, as JSON: the sheet names,
every cell of the first sheet (value, type, number format, bold, wrap) and the column widths."""
import datetime
import json
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1])
sheet = book.worksheets[0]
rows = []
for row in sheet.iter_rows():
    cells = []
    for cell in row:
        value = cell.value
        if isinstance(value, (datetime.datetime, datetime.date)):
            value = value.isoformat()
        cells.append({"value": value, "type": cell.data_type, "format": cell.number_format,
                      "bold": bool(cell.font.b), "wrap": bool(cell.alignment.wrap_text)})
    rows.append(cells)
widths = {letter: dimension.width for letter, dimension in sheet.column_dimensions.items()}
print(json.dumps({"sheets": book.sheetnames, "rows": rows, "widths": widths}))
