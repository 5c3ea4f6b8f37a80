; DOSPAK.COM: a small DOS archiver stand-in for the tests of the DOS machine.
; Built with: nasm -f bin -o DOSPAK.COM dospak.asm
;
;   DOSPAK C <path>   appends the marker "DOSPAK" to the file in place
;                     (opened read/write through DOS) and exits with 0
;   DOSPAK R <path>   the same result, but written as a new file: a copy with
;                     the marker goes to DOSPAK.$$$ beside it, the original is
;                     deleted and the copy renamed to its name
;   DOSPAK F <path>   as R, then reports a failure: errorlevel 1 (a program
;                     that fails after it wrote its result)
;   DOSPAK W <path>   creates <path> empty, closes it and then never ends (a
;                     program that hangs, for the break tests)
;
; A path holding "BAD" (in any letter case) is refused with errorlevel 3
; before anything is opened. A missing or unknown mode or a missing path is a
; usage error, errorlevel 2; a file that cannot be opened, read or written
; gives errorlevel 4. Every outcome prints one line on standard output.

        org     100h

start:
        mov     si, 81h                 ; the command tail
        call    skip_blanks
        lodsb
        and     al, 0DFh                ; upper case
        mov     [mode], al
        cmp     al, 'C'
        je      .mode_known
        cmp     al, 'R'
        je      .mode_known
        cmp     al, 'F'
        je      .mode_known
        cmp     al, 'W'
        je      .mode_known
        jmp     usage
.mode_known:
        lodsb                           ; the mode is a word of its own
        cmp     al, ' '
        je      .path
        cmp     al, 9
        jne     usage
.path:
        call    skip_blanks
        mov     di, path
        xor     cx, cx
.copy:
        lodsb
        cmp     al, ' '
        je      .copied
        cmp     al, 9
        je      .copied
        cmp     al, 13
        je      .copied
        stosb
        inc     cx
        cmp     cx, 127
        jb      .copy
.copied:
        or      cx, cx
        jz      usage
        mov     byte [di], 0
        mov     [path_length], cx
        call    holds_bad
        jc      refuse
        mov     al, [mode]
        cmp     al, 'C'
        je      append_in_place
        cmp     al, 'W'
        je      wait_forever
        jmp     replace

; --- C: append the marker to the file itself --------------------------------
append_in_place:
        mov     ax, 3D02h               ; open read/write
        mov     dx, path
        int     21h
        jc      failed
        mov     bx, ax
        mov     ax, 4202h               ; to the end
        xor     cx, cx
        xor     dx, dx
        int     21h
        jc      failed_close
        call    write_marker
        jc      failed_close
        mov     ah, 3Eh
        int     21h
        jc      failed
        mov     dx, said_converted
        jmp     report_success

; --- R: write a new file and put it in the original's place ------------------
replace:
        call    make_temporary_name
        mov     ax, 3D00h               ; the original, read only
        mov     dx, path
        int     21h
        jc      failed
        mov     [source], ax
        mov     ah, 3Ch                 ; create the copy
        xor     cx, cx
        mov     dx, temporary
        int     21h
        jc      failed_close_source
        mov     [target], ax
.copy_block:
        mov     ah, 3Fh
        mov     bx, [source]
        mov     cx, buffer_size
        mov     dx, buffer
        int     21h
        jc      failed_close_both
        or      ax, ax
        jz      .copied
        mov     cx, ax
        mov     ah, 40h
        mov     bx, [target]
        mov     dx, buffer
        int     21h
        jc      failed_close_both
        cmp     ax, cx
        jne     failed_close_both
        jmp     .copy_block
.copied:
        mov     bx, [target]
        call    write_marker
        jc      failed_close_both
        mov     ah, 3Eh
        mov     bx, [target]
        int     21h
        mov     ah, 3Eh
        mov     bx, [source]
        int     21h
        mov     ah, 41h                 ; delete the original
        mov     dx, path
        int     21h
        jc      failed
        mov     ah, 56h                 ; the copy takes its name
        mov     dx, temporary
        push    ds
        pop     es
        mov     di, path
        int     21h
        jc      failed
        cmp     byte [mode], 'F'
        je      .report_failure
        mov     dx, said_replaced
        jmp     report_success
.report_failure:
        mov     dx, said_replaced_failing
        call    print_text
        call    print_path
        mov     al, 1
        jmp     finish

failed_close_both:
        mov     ah, 3Eh
        mov     bx, [target]
        int     21h
        mov     ah, 41h
        mov     dx, temporary
        int     21h
failed_close_source:
        mov     bx, [source]
failed_close:
        mov     ah, 3Eh
        int     21h
failed:
        mov     dx, said_failed
        call    print_text
        call    print_path
        mov     al, 4
        jmp     finish

; --- W: hang after leaving a sign of life --------------------------------------
wait_forever:
        mov     ah, 3Ch
        xor     cx, cx
        mov     dx, path
        int     21h
        jc      failed
        mov     bx, ax
        mov     ah, 3Eh
        int     21h
.spin:
        jmp     .spin

; --- outcomes ----------------------------------------------------------------
refuse:
        mov     dx, said_refused
        call    print_text
        call    print_path
        mov     al, 3
        jmp     finish

usage:
        mov     dx, said_usage
        call    print_text
        mov     al, 2
        jmp     finish

report_success:
        call    print_text
        call    print_path
        xor     al, al
finish:
        mov     ah, 4Ch
        int     21h

; --- helpers -----------------------------------------------------------------

; Skips blanks and tabs at SI.
skip_blanks:
        lodsb
        cmp     al, ' '
        je      skip_blanks
        cmp     al, 9
        je      skip_blanks
        dec     si
        ret

; Carry set when the path holds "BAD" in any letter case.
holds_bad:
        mov     si, path
.next:
        mov     al, [si]
        or      al, al
        jz      .no
        and     al, 0DFh
        cmp     al, 'B'
        jne     .step
        mov     al, [si+1]
        and     al, 0DFh
        cmp     al, 'A'
        jne     .step
        mov     al, [si+2]
        and     al, 0DFh
        cmp     al, 'D'
        jne     .step
        stc
        ret
.step:
        inc     si
        jmp     .next
.no:
        clc
        ret

; Writes the marker to handle BX; carry set when it is not all written.
write_marker:
        mov     ah, 40h
        mov     cx, marker_length
        mov     dx, marker
        int     21h
        jc      .done
        cmp     ax, marker_length
        je      .done
        stc
.done:
        ret

; The temporary file's name: the path up to its last "\" or ":", then
; DOSPAK.$$$.
make_temporary_name:
        mov     si, path
        mov     di, temporary
        mov     bx, temporary           ; where the file name goes
.scan:
        lodsb
        stosb
        or      al, al
        jz      .append
        cmp     al, '\'
        je      .mark
        cmp     al, ':'
        jne     .scan
.mark:
        mov     bx, di
        jmp     .scan
.append:
        mov     di, bx
        mov     si, temporary_name
.tail:
        lodsb
        stosb
        or      al, al
        jnz     .tail
        ret

; Prints the "$"-ended text at DX through DOS.
print_text:
        mov     ah, 09h
        int     21h
        ret

; Prints the path and a line end on standard output through a handle write.
print_path:
        mov     ah, 40h
        mov     bx, 1
        mov     cx, [path_length]
        mov     dx, path
        int     21h
        mov     ah, 40h
        mov     bx, 1
        mov     cx, 2
        mov     dx, line_end
        int     21h
        ret

marker          db      'DOSPAK'
marker_length   equ     $ - marker
line_end        db      13, 10
temporary_name  db      'DOSPAK.$$$', 0
said_converted  db      'DOSPAK: converted $'
said_replaced   db      'DOSPAK: replaced $'
said_replaced_failing db 'DOSPAK: replaced, then failed: $'
said_refused    db      'DOSPAK: refused $'
said_failed     db      'DOSPAK: cannot convert $'
said_usage      db      'usage: DOSPAK C|R|F|W <path>', 13, 10, '$'

buffer_size     equ     4096

        section .bss
mode            resb    1
path_length     resw    1
source          resw    1
target          resw    1
path            resb    128
temporary       resb    140
buffer          resb    buffer_size
