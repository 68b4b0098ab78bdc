// Answers of a chosen size, for the clients' limits on what they read whole:
// `GET|POST /large-answer?bytes=N` answers 200 with N bytes of "x" as text/plain, announced
// with a content-length, or sent chunked without one when `chunked=1`. The body goes out in
// pieces of 1 MiB and stops when the client breaks off.
const LARGE_ANSWER_PATH = "/large-answer";
const PIECE = Buffer.alloc(1024 * 1024, "x");
const MAX_BYTES = 512 * 1024 * 1024;

export function isLargeAnswerPath(pathname) {
  return pathname === LARGE_ANSWER_PATH;
}

export async function serveLargeAnswer(req, res, url) {
  const bytes = Number(url.searchParams.get("bytes"));
  if (!Number.isInteger(bytes) || bytes < 0 || bytes > MAX_BYTES) {
    res.writeHead(400, { "content-type": "text/plain" });
    res.end("bytes must be a whole number from 0 to 512 MiB");
    return;
  }
  req.resume();
  const chunked = url.searchParams.get("chunked") === "1";
  res.writeHead(200, { "content-type": "text/plain", ...(chunked ? {} : { "content-length": String(bytes) }) });
  let closed = false;
  res.on("close", () => {
    closed = true;
  });
  let left = bytes;
  while (left > 0 && !closed) {
    const piece = left >= PIECE.length ? PIECE : PIECE.subarray(0, left);
    left -= piece.length;
    if (!res.write(piece)) await new Promise((resolve) => (closed ? resolve() : res.once("drain", resolve).once("close", resolve)));
  }
  if (!closed) res.end();
}
