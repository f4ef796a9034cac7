/* Starter robot for Quarlow in C, with nothing but the C library.
 *
 * It speaks the robot protocol (docs/robot-protocol.md) on standard input and output: a
 * greeting, then one line for each request. It walks to the nearest column with a point block
 * on top, preferring the best of its neighbours, and takes its column's best block each turn
 * after sorting it. The requests are read with a small scanner that knows just enough JSON
 * for them; change decide() and mine() to make it your own.
 *
 * Build: cc -O2 -o starter starter.c
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define MAX_X 16
#define MAX_Y 16
#define MAX_Z 64

struct request {
    char type[16];
    int x, y; /* the robot's own column */
    int size_x, size_y;
    int height[MAX_X][MAX_Y];
    int cells[MAX_X][MAX_Y][MAX_Z]; /* bottom cell first */
};

/* The text right after "key": at the first place it occurs, or NULL. */
static const char *after_key(const char *text, const char *key) {
    char quoted[64];
    snprintf(quoted, sizeof quoted, "\"%s\":", key);
    const char *at = strstr(text, quoted);
    return at ? at + strlen(quoted) : NULL;
}

/* Reads the columns array: [[[cells],...],...]. Returns 0 on success. */
static int read_columns(const char *p, struct request *r) {
    if (*p++ != '[') return -1;
    r->size_x = 0;
    while (*p == '[') {
        int x = r->size_x++, y = 0;
        if (x >= MAX_X) return -1;
        ++p;
        while (*p == '[') {
            int z = 0;
            if (y >= MAX_Y) return -1;
            ++p;
            while (*p != ']') {
                char *end;
                long v = strtol(p, &end, 10);
                if (end == p || z >= MAX_Z) return -1;
                r->cells[x][y][z++] = (int)v;
                p = end;
                if (*p == ',') ++p;
            }
            r->height[x][y++] = z;
            ++p; /* ] of the column */
            if (*p == ',') ++p;
        }
        r->size_y = y;
        ++p; /* ] of the row */
        if (*p == ',') ++p;
    }
    return 0;
}

static int parse(const char *line, struct request *r) {
    const char *p = after_key(line, "type");
    if (!p || sscanf(p, "\"%15[a-z]\"", r->type) != 1) return -1;
    if (strcmp(r->type, "decide") != 0 && strcmp(r->type, "mine") != 0) return 0;
    const char *you = after_key(line, "you");
    if (!you) return -1;
    r->x = atoi(after_key(you, "x"));
    r->y = atoi(after_key(you, "y"));
    p = after_key(line, "columns");
    return p ? read_columns(p, r) : -1;
}

static int surface(const struct request *r, int x, int y) {
    int h = r->height[x][y];
    return h ? r->cells[x][y][h - 1] : 0;
}

static int has_points(const struct request *r, int x, int y) {
    for (int z = 0; z < r->height[x][y]; ++z)
        if (r->cells[x][y][z] > 0) return 1;
    return 0;
}

static int decide(const struct request *r) {
    static const int steps[5][3] = {{0, 0, 0}, {1, 0, 1}, {-1, 0, 2}, {0, 1, 3}, {0, -1, 4}};
    int best_move = 0, best_value = 0;
    for (int i = 0; i < 5; ++i) {
        int x = r->x + steps[i][0], y = r->y + steps[i][1];
        if (x < 0 || y < 0 || x >= r->size_x || y >= r->size_y) continue;
        if (surface(r, x, y) > best_value) {
            best_value = surface(r, x, y);
            best_move = steps[i][2];
        }
    }
    if (best_value > 0) return best_move;
    /* Nothing on top nearby: one step toward the nearest column holding points. */
    int best_distance = -1, tx = r->x, ty = r->y;
    for (int x = 0; x < r->size_x; ++x)
        for (int y = 0; y < r->size_y; ++y) {
            int d = abs(x - r->x) + abs(y - r->y);
            if (has_points(r, x, y) && (best_distance < 0 || d < best_distance)) {
                best_distance = d;
                tx = x;
                ty = y;
            }
        }
    if (tx > r->x) return 1;
    if (tx < r->x) return 2;
    if (ty > r->y) return 3;
    if (ty < r->y) return 4;
    return 0;
}

static const char *mine(const struct request *r) {
    (void)r;
    return "{\"action\":\"take\",\"sort\":true}";
}

int main(void) {
    static struct request r;
    char *line = NULL;
    size_t capacity = 0;
    setvbuf(stdout, NULL, _IOLBF, 0);
    printf("{\"type\":\"hello\",\"protocol\":1,\"name\":\"CStarter\"}\n");
    while (getline(&line, &capacity, stdin) > 0) {
        if (parse(line, &r) != 0) {
            fprintf(stderr, "starter: cannot read: %.80s\n", line);
            return 1;
        }
        if (strcmp(r.type, "decide") == 0) printf("{\"move\":%d}\n", decide(&r));
        else if (strcmp(r.type, "mine") == 0) printf("%s\n", mine(&r));
        /* start, end and newer message types need no answer */
    }
    free(line);
    return 0;
}
