#!/usr/bin/python3
"""Prints what a spreadsheet reader finds in an .xlsx workbook, as JSON: the sheet names,
every cell of the first sheet (value, type, number format, bold, wrap, solid fill and font
colour as ARGB texts) and the column widths."""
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
        fill = cell.fill.fgColor.rgb if cell.fill is not None and cell.fill.fill_type == "solid" else None
        colour = cell.font.color.rgb if cell.font is not None and cell.font.color is not None else None
        cells.append({"value": value, "type": cell.data_type, "format": cell.number_format,
                      "bold": bool(cell.font.b), "wrap": bool(cell.alignment.wrap_text),
                      "fill": fill if isinstance(fill, str) else None,
                      "fontColour": colour if isinstance(colour, str) else None})
    rows.append(cells)
widths = {letter: dimension.width for letter, dimension in sheet.column_dimensions.items()}
print(json.dumps({"sheets": book.sheetnames, "rows": rows, "widths": widths}))
