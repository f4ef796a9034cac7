"""Everything a Quarlow robot in Python needs besides its own idea: the protocol loop, the
requests as dataclasses, the direction codes and mining actions by name, and the game's rules
as functions (the step of a move, combat reach, what a hazard does).

Standard library only. A robot calls run(name, decide, mine): decide(request) returns a
direction code, mine(request) the mining reply (take(), dig(3), all_blocks() or nothing()).
log() writes a debug line to standard error, which the game keeps for its replay.

    import quarlow_robot as q

    def decide(request: q.Request) -> int:
        here = request.column(request.you.x, request.you.y)
        q.log("turn", request.turn, "standing on", here)
        return q.DOWN

    q.run("MyBot", decide, lambda request: q.dig(3))

The game is docs/robot-protocol.md; the rules below are the game's own (include/Rules.h), and
tests/rules_copies_test.cpp pins the direction table to it.
"""

from __future__ import annotations

import json
import sys
from dataclasses import dataclass

# The annotations are never evaluated (the __future__ import above), so typing, which takes a
# program's start a millisecond or two to import, is only for type checkers.
TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Callable, Dict, List, Optional, Sequence, Tuple

PROTOCOL = 1

# Direction codes, as the decide reply carries them.
STAY, RIGHT, LEFT, DOWN, UP = 0, 1, 2, 3, 4
DIRECTION_NAMES = {STAY: "stay", RIGHT: "right", LEFT: "left", DOWN: "down", UP: "up"}
# Each direction's step in tie-breaking order: (dx, dy, direction code).
STEPS = ((0, 0, 0), (1, 0, 1), (-1, 0, 2), (0, 1, 3), (0, -1, 4))

# Hazard codes: the cell values below zero, and what each does to the robot that steps on it.
BLOCK, TELEPORT, DAMAGE = -1, -2, -3
HAZARD_NAMES = {BLOCK: "block", TELEPORT: "teleport", DAMAGE: "damage"}

START_HP = 100
HAZARD_DAMAGE = 30
MIN_COMBAT_DAMAGE, MAX_COMBAT_DAMAGE = 5, 25
COMBAT_REACH = 1
POINTS_PER_REARRANGE = 50

Column = list[int]  # bottom cell first; the last is the surface


@dataclass
class Me:
    seat: int
    x: int
    y: int
    hp: int
    score: int


@dataclass
class Other:
    seat: int
    x: int
    y: int
    hp: int
    alive: bool


@dataclass
class Request:
    """A decide or a mine request: the world as the robot sees it at that moment."""
    type: str
    turn: int
    you: Me
    others: List[Other]
    columns: List[List[Column]]  # columns[x][y]

    @property
    def size_x(self) -> int:
        return len(self.columns)

    @property
    def size_y(self) -> int:
        return len(self.columns[0]) if self.columns else 0

    def column(self, x: int, y: int) -> Column:
        return self.columns[x][y]

    def inside(self, x: int, y: int) -> bool:
        return 0 <= x < self.size_x and 0 <= y < self.size_y


@dataclass
class Start:
    name: str
    seat: int
    robots: int
    size: Dict[str, int]
    seed: int


@dataclass
class End:
    score: int
    hp: int
    alive: bool


def request_from(message: dict) -> Request:
    you = message["you"]
    return Request(
        type=message["type"], turn=message["turn"],
        you=Me(you["seat"], you["x"], you["y"], you["hp"], you["score"]),
        others=[Other(o["seat"], o["x"], o["y"], o["hp"], o["alive"])
                for o in message["others"]],
        columns=message["columns"])


# The mining menu. Every action works on the robot's own column.
def nothing() -> dict:
    return {"action": "none"}


def take(sort: bool = False) -> dict:
    """Removes the surface cell: its points, or nothing for a hazard or an empty column."""
    return {"action": "take", "sort": True} if sort else {"action": "take"}


def dig(limit: int, sort: bool = False) -> dict:
    """Takes up to `limit` cells from the top, stopping after the first that gains nothing."""
    reply = {"action": "dig", "limit": limit}
    if sort:
        reply["sort"] = True
    return reply


def all_blocks(sort: bool = False) -> dict:
    """Takes every point block of the column; its hazards stay, in their order."""
    return {"action": "all", "sort": True} if sort else {"action": "all"}


# The rules.
def step(x: int, y: int, direction: int, size_x: int = 5, size_y: int = 5) -> Tuple[int, int]:
    """Where a move in `direction` from (x, y) lands: one column that way, clamped to the world
    (a move off the edge stays at the edge); an unknown code stays."""
    for dx, dy, code in STEPS:
        if code == direction:
            x, y = x + dx, y + dy
            break
    return min(max(x, 0), size_x - 1), min(max(y, 0), size_y - 1)


def in_reach(x: int, y: int, other_x: int, other_y: int) -> bool:
    """Whether a robot on (x, y) hits one on (other_x, other_y): within one column in x and in y,
    diagonals and its own column included. It hits every living robot in reach, each for 5 to
    25 hit points, after its move and its hazard, before it mines."""
    return abs(x - other_x) <= COMBAT_REACH and abs(y - other_y) <= COMBAT_REACH


def surface_value(cells: Sequence[int]) -> int:
    return cells[-1] if cells else 0


def hazard_on_top(cells: Sequence[int]) -> Optional[int]:
    """The hazard code a robot stepping onto this column meets, or None. The hazard cell is used
    up: it is removed from the column as it takes effect."""
    top = surface_value(cells)
    return top if top < 0 else None


def teleport_target(columns: List[List[Column]]) -> Tuple[int, int]:
    """The column a teleport sends a robot to: the lowest surface value (an empty column counts
    0), the first in x, then y, on a tie. It is read after the teleport cell is used up, and the
    robot meets no hazard where it lands."""
    best, at = None, (0, 0)
    for x, row in enumerate(columns):
        for y, cells in enumerate(row):
            value = surface_value(cells)
            if best is None or value < best:
                best, at = value, (x, y)
    return at


def gets_mine_request(hazard: Optional[int], hp_after: int) -> bool:
    """Whether the robot is asked to mine this turn: not after a block hazard, and not when the
    hazard's damage killed it."""
    return hazard != BLOCK and hp_after > 0


def top_positive_sum(cells: Sequence[int], blocks: int) -> int:
    """The sum of the first `blocks` point blocks from the top of a column."""
    total = 0
    count = 0
    for cell in reversed(cells):
        if count == blocks:
            break
        if cell > 0:
            total += cell
            count += 1
    return total


def positive_average(cells: Sequence[int]) -> float:
    points = [cell for cell in cells if cell > 0]
    return sum(points) / len(points) if points else 0.0


def best_step(request: Request, start, value: Callable[[int, int], float]) -> Tuple[int, float]:
    """The step inside the world whose value is strictly greatest, ties to the earlier."""
    me = request.you
    best = (STAY, start)
    for dx, dy, direction in STEPS:
        nx, ny = me.x + dx, me.y + dy
        if not request.inside(nx, ny):
            continue
        v = value(nx, ny)
        if v > best[1]:
            best = (direction, v)
    return best


def toward(from_x: int, from_y: int, to_x: int, to_y: int) -> int:
    """The first step toward a column: along x first, then y."""
    if to_x > from_x:
        return RIGHT
    if to_x < from_x:
        return LEFT
    if to_y > from_y:
        return DOWN
    if to_y < from_y:
        return UP
    return STAY


# Standard error is the robot's own: the game keeps what it writes there per call.
def log(*parts: object) -> None:
    """One debug line on standard error, flushed at once so that it belongs to this call."""
    sys.stderr.write(" ".join(str(part) for part in parts) + "\n")
    sys.stderr.flush()


_encode = json.JSONEncoder(separators=(",", ":")).encode


def send(message: dict) -> None:
    sys.stdout.write(_encode(message) + "\n")
    sys.stdout.flush()


def _send_move(move: int) -> None:
    # What send({"move": move}) writes, for the usual move without the encoder.
    if type(move) is int:
        sys.stdout.write('{"move":%d}\n' % move)
        sys.stdout.flush()
    else:
        send({"move": move})


def run(name: str, decide: Callable[[Request], int], mine: Callable[[Request], dict],
        start: Optional[Callable[[Start], None]] = None,
        end: Optional[Callable[[End], None]] = None) -> None:
    """Greets as `name`, then answers every request until the game closes standard input."""
    send({"type": "hello", "protocol": PROTOCOL, "name": name})
    for line in sys.stdin:
        message = json.loads(line)
        kind = message.get("type")
        if kind == "decide":
            _send_move(decide(request_from(message)))
        elif kind == "mine":
            send(mine(request_from(message)))
        elif kind == "start" and start:
            start(Start(message["name"], message["seat"], message["robots"], message["size"],
                        int(message["seed"])))
        elif kind == "end" and end:
            end(End(message["score"], message["hp"], message["alive"]))
        # anything newer needs no reply
