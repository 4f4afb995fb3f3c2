// A program under test that prints one JSON object a line: started with its
// standard input open (closing it ends the program), its lines kept until a
// test takes them.
import { spawn } from "node:child_process";
import readline from "node:readline";

export function startJsonLinesProgram(program, args, { name = "the program", waitMs = 15000 } = {}) {
  const child = spawn(program, args, { stdio: ["pipe", "pipe", "inherit"] });
  const lines = [];
  const waiters = [];
  readline.createInterface({ input: child.stdout }).on("line", (line) => {
    lines.push(JSON.parse(line));
    for (const wake of waiters.splice(0)) wake();
  });
  // The next printed line that `match` accepts.
  async function next(match, what) {
    const deadline = Date.now() + waitMs;
    for (;;) {
      const found = lines.findIndex(match);
      if (found >= 0) return lines.splice(found, 1)[0];
      if (Date.now() > deadline) {
        throw new Error(`${name} printed no ${what}; it printed ${JSON.stringify(lines)}`);
      }
      await new Promise((resolve) => {
        waiters.push(resolve);
        setTimeout(resolve, 250);
      });
    }
  }
  child.on("exit", (code) => {
    if (code) console.error(`${name} exited with ${code}`);
  });
  return { child, next };
}
