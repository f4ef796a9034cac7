"""SortBot over the protocol: the default move; sorts its column, then takes the top cell."""

import quarlow_robot as q
from ports_common import default_decide

q.run("SortBot", default_decide, lambda request: q.take(sort=True))
