/*
 * A qemu TCG plugin that counts the guest instructions a program executes and
 * prints, at exit, to qemu's log (which takes plugin lines only with -d plugin:
 * standard error, or the file given with -D):
 *
 *   insns: N                  every instruction executed
 *   class: NAME N             the same instructions by class (see below)
 *   mnemonic: NAME N          and by mnemonic, the 40 most executed
 *
 * With the argument tbs=FILE it also writes one line per translated block
 * that ran, "tb: VADDR EXECUTIONS C0 C1 ... C8", the block's guest address,
 * how often it ran and its instructions per class, so that a script can
 * charge them to the functions of a module.
 *
 * Classes, from the instruction's disassembly (AArch64 operands name their
 * registers: v0.4s, q0, d0, s0 are vector/floating-point registers, x0, w0
 * general ones):
 *   vector-fp     floating-point arithmetic, comparisons and conversions on
 *                 vector lanes (fadd v0.4s, frecpe, fcvtzs v, scvtf v)
 *   scalar-fp     the same on one floating-point register (fadd s0, fcvtzs w0, s0)
 *   vector-int    every other operation on vector registers: integer lanes,
 *                 logic, selects and lane moves (and v.16b, bsl, ext, zip1, uzp1)
 *   vector-ldst   loads and stores of vector or floating-point registers
 *   moves         register moves and constants: mov, movi, fmov, dup, ins, umov, movk
 *   scalar-ldst   loads and stores of general registers
 *   scalar-int    integer arithmetic, logic and address arithmetic on general registers
 *   branches      b, bl, br, blr, ret, b.cond, cbz, cbnz, tbz, tbnz
 *   other         system instructions, prefetches, hints
 *
 * Every translated block gets one inline 64-bit add per execution; its
 * instructions and their classes are counted once, when it is translated. A
 * block left early by a fault still counts whole, which ordinary programs do
 * not hit.
 *
 * Debian's qemu-user loads plugins but ships no plugin headers, so the few
 * declarations used here are written out from qemu's documented plugin API
 * (version 1, as in qemu 7.x).
 *
 * Build:  gcc -shared -fPIC -O2 -o libinsn_count.so insn_count_plugin.c
 * Use:    qemu-aarch64 -plugin ./libinsn_count.so[,tbs=FILE] -d plugin PROGRAM ARGS...
 * One set of counters for all vCPUs: exact for single-threaded guests only.
 */
#include <ctype.h>
#include <inttypes.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define PLUGIN_EXPORT __attribute__((visibility("default")))

/* --- The part of qemu's plugin API this plugin uses. --- */
typedef uint64_t qemu_plugin_id_t;

typedef struct qemu_info_t {
    const char *target_name;
    struct {
        int min;
        int cur;
    } version;
    bool system_emulation;
    union {
        struct {
            int smp_vcpus;
            int max_vcpus;
        } system;
    };
} qemu_info_t;

struct qemu_plugin_tb;
struct qemu_plugin_insn;

enum qemu_plugin_op {
    QEMU_PLUGIN_INLINE_ADD_U64,
};

typedef void (*qemu_plugin_vcpu_tb_trans_cb_t)(qemu_plugin_id_t id, struct qemu_plugin_tb *tb);
typedef void (*qemu_plugin_udata_cb_t)(qemu_plugin_id_t id, void *userdata);

void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_tb_trans_cb_t cb);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb *tb);
uint64_t qemu_plugin_tb_vaddr(const struct qemu_plugin_tb *tb);
struct qemu_plugin_insn *qemu_plugin_tb_get_insn(const struct qemu_plugin_tb *tb, size_t idx);
char *qemu_plugin_insn_disas(const struct qemu_plugin_insn *insn);
void qemu_plugin_register_vcpu_tb_exec_inline(struct qemu_plugin_tb *tb, enum qemu_plugin_op op, void *ptr,
                                              uint64_t imm);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t id, qemu_plugin_udata_cb_t cb, void *userdata);
void qemu_plugin_outs(const char *string);
/* --- End of the API part. --- */

PLUGIN_EXPORT int qemu_plugin_version = 1;

enum insn_class {
    CLASS_VECTOR_FP,
    CLASS_SCALAR_FP,
    CLASS_VECTOR_INT,
    CLASS_VECTOR_LDST,
    CLASS_MOVES,
    CLASS_SCALAR_LDST,
    CLASS_SCALAR_INT,
    CLASS_BRANCHES,
    CLASS_OTHER,
    CLASS_COUNT
};

static const char *const class_names[CLASS_COUNT] = {
    "vector-fp", "scalar-fp", "vector-int", "vector-ldst", "moves",
    "scalar-ldst", "scalar-int", "branches", "other",
};

/* The mnemonics seen, interned; a block refers to them by index. */
#define MAX_MNEMONICS 4096
#define MNEMONIC_CHARS 16
static char mnemonics[MAX_MNEMONICS][MNEMONIC_CHARS];
static uint64_t mnemonic_insns[MAX_MNEMONICS];
static int mnemonic_count;

/* One translated block: its executions (the inline counter), and its
 * instructions by class and by mnemonic. */
struct block {
    uint64_t executions;
    uint64_t vaddr;
    uint16_t per_class[CLASS_COUNT];
    int n_mnemonics;
    struct block *next;
    struct {
        int id;
        int count;
    } per_mnemonic[];
};

static struct block *blocks;
static const char *tbs_path;

static bool starts_with(const char *s, const char *prefix) { return strncmp(s, prefix, strlen(prefix)) == 0; }

static bool is_one_of(const char *m, const char *const *list)
{
    for (; *list != NULL; ++list) {
        if (strcmp(m, *list) == 0) {
            return true;
        }
    }
    return false;
}

/* Whether the operand text names a register of the form <letter><digits>
 * with the letter in `letters`, e.g. "qdshb" for q0, d1, s2, h3, b4. */
static bool names_register(const char *ops, const char *letters)
{
    for (const char *p = ops; *p != '\0'; ++p) {
        if (strchr(letters, *p) == NULL || !isdigit((unsigned char)p[1])) {
            continue;
        }
        if (p != ops && (isalnum((unsigned char)p[-1]) || p[-1] == '_' || p[-1] == '#')) {
            continue;
        }
        const char *q = p + 1;
        while (isdigit((unsigned char)*q)) {
            ++q;
        }
        if (!isalnum((unsigned char)*q) && *q != '_') {
            return true;
        }
    }
    return false;
}

static bool is_fp_mnemonic(const char *m)
{
    return m[0] == 'f' || strcmp(m, "scvtf") == 0 || strcmp(m, "ucvtf") == 0;
}

static enum insn_class classify(const char *m, const char *ops)
{
    static const char *const branches[] = {"b", "bl", "br", "blr", "ret", "cbz", "cbnz", "tbz", "tbnz", NULL};
    static const char *const moves[] = {"mov", "movi", "mvni", "fmov", "dup", "ins", "umov", "smov",
                                        "movz", "movk", "movn", NULL};
    if (is_one_of(m, branches) || starts_with(m, "b.")) {
        return CLASS_BRANCHES;
    }
    /* The registers a load or store moves come before its address. */
    if ((starts_with(m, "ld") || starts_with(m, "st")) && strchr(ops, '[') != NULL) {
        const char *address = strchr(ops, '[');
        char moved[128];
        size_t length = (size_t)(address - ops) < sizeof moved - 1 ? (size_t)(address - ops) : sizeof moved - 1;
        memcpy(moved, ops, length);
        moved[length] = '\0';
        return names_register(moved, "vqdshb") ? CLASS_VECTOR_LDST : CLASS_SCALAR_LDST;
    }
    if (is_one_of(m, moves)) {
        return CLASS_MOVES;
    }
    const bool vector = names_register(ops, "v");
    const bool fp_register = names_register(ops, "qdshb");
    if (vector) {
        return is_fp_mnemonic(m) ? CLASS_VECTOR_FP : CLASS_VECTOR_INT;
    }
    if (fp_register) {
        return is_fp_mnemonic(m) ? CLASS_SCALAR_FP : CLASS_VECTOR_INT;
    }
    if (names_register(ops, "wx") || strstr(ops, "sp") != NULL || strstr(ops, "zr") != NULL) {
        return CLASS_SCALAR_INT;
    }
    return CLASS_OTHER;
}

static int mnemonic_id(const char *m)
{
    for (int i = 0; i < mnemonic_count; ++i) {
        if (strcmp(mnemonics[i], m) == 0) {
            return i;
        }
    }
    if (mnemonic_count == MAX_MNEMONICS) {
        return MAX_MNEMONICS - 1; /* folded into the last one */
    }
    snprintf(mnemonics[mnemonic_count], MNEMONIC_CHARS, "%s", m);
    return mnemonic_count++;
}

static void tb_trans(qemu_plugin_id_t id, struct qemu_plugin_tb *tb)
{
    (void)id;
    const size_t n = qemu_plugin_tb_n_insns(tb);
    struct block *b = calloc(1, sizeof *b + n * sizeof b->per_mnemonic[0]);
    if (b == NULL) {
        abort();
    }
    b->vaddr = qemu_plugin_tb_vaddr(tb);
    for (size_t i = 0; i < n; ++i) {
        char *text = qemu_plugin_insn_disas(qemu_plugin_tb_get_insn(tb, i));
        char m[MNEMONIC_CHARS] = "";
        const char *ops = "";
        if (text != NULL) {
            size_t length = strcspn(text, " \t");
            if (length >= sizeof m) {
                length = sizeof m - 1;
            }
            memcpy(m, text, length);
            m[length] = '\0';
            ops = text + strcspn(text, " \t");
        }
        b->per_class[classify(m, ops)]++;
        const int mid = mnemonic_id(m);
        int j = 0;
        while (j < b->n_mnemonics && b->per_mnemonic[j].id != mid) {
            ++j;
        }
        if (j == b->n_mnemonics) {
            b->per_mnemonic[j].id = mid;
            b->n_mnemonics++;
        }
        b->per_mnemonic[j].count++;
        free(text);
    }
    b->next = blocks;
    blocks = b;
    qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &b->executions, 1);
}

static int by_insns_descending(const void *a, const void *b)
{
    const uint64_t x = mnemonic_insns[*(const int *)a];
    const uint64_t y = mnemonic_insns[*(const int *)b];
    return x < y ? 1 : x > y ? -1 : 0;
}

static void at_exit(qemu_plugin_id_t id, void *userdata)
{
    (void)id;
    (void)userdata;
    uint64_t per_class[CLASS_COUNT] = {0};
    uint64_t total = 0;
    FILE *tbs = tbs_path != NULL ? fopen(tbs_path, "w") : NULL;
    for (const struct block *b = blocks; b != NULL; b = b->next) {
        if (b->executions == 0) {
            continue;
        }
        for (int c = 0; c < CLASS_COUNT; ++c) {
            per_class[c] += b->executions * b->per_class[c];
            total += b->executions * b->per_class[c];
        }
        for (int j = 0; j < b->n_mnemonics; ++j) {
            mnemonic_insns[b->per_mnemonic[j].id] += b->executions * (uint64_t)b->per_mnemonic[j].count;
        }
        if (tbs != NULL) {
            fprintf(tbs, "tb: %" PRIx64 " %" PRIu64, b->vaddr, b->executions);
            for (int c = 0; c < CLASS_COUNT; ++c) {
                fprintf(tbs, " %u", (unsigned)b->per_class[c]);
            }
            fputc('\n', tbs);
        }
    }
    if (tbs != NULL) {
        fclose(tbs);
    }
    char line[128];
    snprintf(line, sizeof line, "insns: %" PRIu64 "\n", total);
    qemu_plugin_outs(line);
    for (int c = 0; c < CLASS_COUNT; ++c) {
        snprintf(line, sizeof line, "class: %s %" PRIu64 "\n", class_names[c], per_class[c]);
        qemu_plugin_outs(line);
    }
    int order[MAX_MNEMONICS];
    for (int i = 0; i < mnemonic_count; ++i) {
        order[i] = i;
    }
    qsort(order, (size_t)mnemonic_count, sizeof order[0], by_insns_descending);
    for (int i = 0; i < mnemonic_count && i < 40; ++i) {
        snprintf(line, sizeof line, "mnemonic: %s %" PRIu64 "\n", mnemonics[order[i]], mnemonic_insns[order[i]]);
        qemu_plugin_outs(line);
    }
}

PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t *info, int argc, char **argv)
{
    (void)info;
    for (int i = 0; i < argc; ++i) {
        if (starts_with(argv[i], "tbs=")) {
            tbs_path = argv[i] + 4;
        } else {
            fprintf(stderr, "insn_count: unknown argument %s\n", argv[i]);
            return -1;
        }
    }
    qemu_plugin_register_vcpu_tb_trans_cb(id, tb_trans);
    qemu_plugin_register_atexit_cb(id, at_exit, NULL);
    return 0;
}
