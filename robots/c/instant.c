/* The quickest robot: stays and mines nothing, answering each request the moment its line is
 * in. For measuring what a call costs beside the pipe's own round trip. */
#include <stdio.h>
#include <string.h>

int main(void) {
    char *line = NULL;
    size_t capacity = 0;
    setvbuf(stdout, NULL, _IOLBF, 0);
    printf("{\"type\":\"hello\",\"protocol\":1,\"name\":\"Instant\"}\n");
    while (getline(&line, &capacity, stdin) > 0) {
        if (strncmp(line, "{\"type\":\"decide\"", 16) == 0) puts("{\"move\":0}");
        else if (strncmp(line, "{\"type\":\"mine\"", 14) == 0) puts("{\"action\":\"none\"}");
    }
    return 0;
}
