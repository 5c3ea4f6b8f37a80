; ERRLEVEL.COM <n>: ends at once with errorlevel n (0 to 255, decimal), for
; the tests of how the DOS machine reads a program's errorlevel back.
; Built with: nasm -f bin -o ERRLEVEL.COM errorlevel.asm

        org     100h

        mov     si, 81h                 ; the command tail
        xor     bx, bx
.next:
        lodsb
        cmp     al, ' '
        je      .next
        cmp     al, '0'
        jb      .done
        cmp     al, '9'
        ja      .done
        sub     al, '0'
        xor     ah, ah
        imul    bx, bx, 10
        add     bx, ax
        jmp     .next
.done:
        mov     al, bl
        mov     ah, 4Ch
        int     21h
