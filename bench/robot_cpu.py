"""robot_cpu.py: runs a Python robot program in this very process and, after each game it
plays, writes the CPU time the process has used so far (user and system, in seconds) to
DIR/cpu-PID, so that the CPU time of the robot's processes over a run is the sum of the files
(a robot program is killed when its games are done, so it cannot report at its exit). Its
standard input and output are the robot's. For bench measurements run unsandboxed: the
sandbox would keep the files in its private /tmp.

Usage: python3 bench/robot_cpu.py DIR ROBOT.py
"""
import os
import runpy
import sys

directory, robot = sys.argv[1], sys.argv[2]
report = os.path.join(directory, "cpu-%d" % os.getpid())
stdin = sys.stdin


class GameEnds:
    """The robot's standard input, noting the CPU time at each end message."""

    def __iter__(self):
        for line in stdin:
            if '"type":"end"' in line:
                times = os.times()
                with open(report, "w") as out:
                    out.write("%.6f\n" % (times.user + times.system))
            yield line


sys.stdin = GameEnds()
sys.argv = [robot]
runpy.run_path(robot, run_name="__main__")
