# SPDX-License-Identifier: GPL-3.0-or-later
# bash completion for pelmora-cli: its commands, each command's options, and file names where a
# command takes files.

_pelmora_cli() {
    local cur prev
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    local commands="canonical check import merge inspect ics ics-name recipe status list add delete
        export-backup import-backup pdf export-pdf connect sync disconnect show search"

    if [[ $COMP_CWORD -eq 1 ]]; then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return
    fi

    local command=${COMP_WORDS[1]} options=""
    case $command in
        list) options="--section" ;;
        add) options="--section --title --body --tag --due --flag" ;;
        pdf) options="--blobs --language" ;;
        export-pdf) options="--language" ;;
    esac

    case $prev in
        --section)
            COMPREPLY=($(compgen -W "note task idea snippet shopping recipe homework packing
                travel journal diary" -- "$cur"))
            return ;;
        --blobs)
            COMPREPLY=($(compgen -f -- "$cur"))
            return ;;
        --title | --body | --tag | --due | --flag | --language)
            return ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options --help" -- "$cur"))
        return
    fi
    case $command in
        canonical | check | import | merge | inspect | ics | recipe | import-backup | export-backup | pdf | export-pdf)
            COMPREPLY=($(compgen -f -- "$cur")) ;;
        connect)
            COMPREPLY=($(compgen -d -- "$cur")) ;;
    esac
}

complete -o filenames -F _pelmora_cli pelmora-cli
