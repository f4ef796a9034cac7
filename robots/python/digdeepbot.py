"""DigDeepBot over the protocol: the default move; digs up to three cells down."""

import quarlow_robot as q
from ports_common import default_decide

q.run("DigDeepBot", default_decide, lambda request: q.dig(3))
