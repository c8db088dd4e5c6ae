// The bash completion of a program, written from its option table, so that
// the completion offers exactly the options the parser takes.
#include <string>

#include "command_line/command_line.h"

namespace {

// The names of an option as a shell case pattern or word list: "-o --output".
std::string names_of(const OptionSpec &o, const char *separator) {
    return *o.short_name ? std::string(o.short_name) + separator + o.long_name : std::string(o.long_name);
}

}  // namespace

std::string bash_completion(const Program &program) {
    std::string function = std::string("_") + program.name;
    for (char &c : function) {
        if (c == '-') c = '_';
    }
    std::string all, files, others;
    for (const OptionSpec &o : program.options) {
        if (!all.empty()) all += ' ';
        all += names_of(o, " ");
        if (!o.value) continue;
        std::string &list = o.names_a_file ? files : others;
        if (!list.empty()) list += '|';
        list += names_of(o, "|");
    }
    // Every name is a fixed word of the table (letters, digits and
    // dashes), safe in the script as it is.
    std::string text = "# bash completion for " + std::string(program.name) + ", written by '" + program.name +
                       " --bash-completion' from its options.\n" + function +
                       "() {\n"
                       "    local cur=${COMP_WORDS[COMP_CWORD]} prev=\n"
                       "    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
                       "    COMPREPLY=()\n"
                       "    case $prev in\n";
    if (!files.empty()) text += "        " + files + ") mapfile -t COMPREPLY < <(compgen -f -- \"$cur\"); return ;;\n";
    if (!others.empty()) text += "        " + others + ") return ;;\n";
    text += "    esac\n"
            "    if [[ $cur == -* ]]; then\n"
            "        mapfile -t COMPREPLY < <(compgen -W '" + all + "' -- \"$cur\")\n"
            "    else\n"
            "        mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
            "    fi\n"
            "}\n"
            "complete -o filenames -F " + function + " " + program.name + "\n";
    return text;
}
