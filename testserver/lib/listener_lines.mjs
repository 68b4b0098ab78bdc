// The lines a harness sends a fixture: on a server's standard input (server.mjs) or on its
// connection to a pool (pool.mjs).

// Takes `input`'s lines one after the other: each `take(line)` starts once the one before has
// ended, and `report` gets a failure. Answers `after(task)`, which queues a task behind the
// lines taken so far.
export function takeLines(input, take, report) {
  let pending = "";
  let turns = Promise.resolve();
  const after = (task) => {
    turns = turns.then(task).catch(report);
  };
  input.on("data", (chunk) => {
    pending += typeof chunk === "string" ? chunk : chunk.toString("utf8");
    let at;
    while ((at = pending.indexOf("\n")) >= 0) {
      const line = pending.slice(0, at).trim();
      pending = pending.slice(at + 1);
      after(() => take(line));
    }
  });
  return after;
}

// The listener commands of `fixture`, bound to `port`: "close" ends its listener and answers
// "closed", "listen" binds the same port again and answers "listening 127.0.0.1:PORT"; either
// does nothing where the listener already is so. Answers a function of a line that says
// whether the line was one of them.
export function listenerCommands(fixture, port, say) {
  let listening = true;
  return async (line) => {
    if (line === "close") {
      if (listening) {
        await fixture.close();
        listening = false;
        say("closed");
      }
      return true;
    }
    if (line === "listen") {
      if (!listening) {
        await fixture.listen(port);
        listening = true;
        say(`listening 127.0.0.1:${port}`);
      }
      return true;
    }
    return false;
  };
}
