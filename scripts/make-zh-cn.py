#!/usr/bin/env python3
"""Writes translations/zevrin_zh_CN.ts, the Simplified Chinese texts, from the Traditional
ones of translations/zevrin_zh.ts with opencc (Debian's opencc, Taiwan phrases to mainland
phrases: tw2sp). Only the translations change; the source texts stay as the code has them.
Run it after adding texts to zevrin_zh.ts, then read the result: opencc's phrase choice is
good but not always the word a mainland user expects."""
import html
import pathlib
import re
import subprocess
import sys

root = pathlib.Path(__file__).resolve().parent.parent
src = (root / "translations" / "zevrin_zh.ts").read_text(encoding="utf-8")
pattern = re.compile(r"<translation>(.*?)</translation>", re.S)
texts = [html.unescape(t) for t in pattern.findall(src)]
# One text a line: line breaks inside a text are carried as a private-use mark.
mark = "\ue000"
joined = "\n".join(t.replace("\n", mark) for t in texts) + "\n"
try:
    out = subprocess.run(["opencc", "-c", "tw2sp.json"], input=joined, capture_output=True, text=True, check=True).stdout
except FileNotFoundError:
    sys.exit("opencc is missing: apt-get install opencc")
# Words where opencc keeps the Taiwan term or picks a less usual one, found by reading its output.
MAINLAND = {
    "笔电": "笔记本电脑",
    "客制化": "自定义",
    "文件管理员": "文件管理器",
    "即时画面": "实时画面",
    "两则": "两条",
    "暂存盘": "临时文件",
    "截屏": "截图",
    "截取模式": "采集模式",
    "截取器": "采集卡",
    "video 群组": "video 用户组",
}
# Whole texts whose usual mainland word differs.
MAINLAND_TEXTS = {
    "结束": "退出",
    "对比": "对比度",
}
converted = [t.replace(mark, "\n") for t in out.rstrip("\n").split("\n")]
for before, after in MAINLAND.items():
    converted = [t.replace(before, after) for t in converted]
converted = [MAINLAND_TEXTS.get(t, t) for t in converted]
if len(converted) != len(texts):
    sys.exit("opencc returned %d texts for %d" % (len(converted), len(texts)))
it = iter(converted)
result = pattern.sub(lambda m: "<translation>%s</translation>" % html.escape(next(it), quote=False), src)
result = result.replace('language="zh_TW"', 'language="zh_CN"').replace('language="zh"', 'language="zh_CN"')
(root / "translations" / "zevrin_zh_CN.ts").write_text(result, encoding="utf-8")
print("translations/zevrin_zh_CN.ts: %d texts" % len(texts))
