; BANKS.COM CHIP: the 640 x 480 mode VERIX sets on CHIP and its bank register,
; as the chip's file in display/ uses them
; (V VESA, 4 Tseng Labs 4000, 3 Tseng Labs 3000, P Paradise; G a plain VGA
; in mode 13h, one bank). It marks byte 0 of banks 0 to 63 with the bank
; number and reads each back, loads each DAC entry with a colour of its
; own, and fills the screen with (offset low + offset high + 37 * bank)
; AND FFh. BANKS.LOG then holds:
;   "VXBK", 4F01h AX, 4F02h AX, WinGranularity (words; VESA only, else 0),
;   bank count (word), 64 bytes: the byte read back from each bank, 64
;   words: 4F05h's AX for each (VESA only, else 0); past the bank count
;   both stay 0
; and DRAWN is written once the screen is finished. A key then ends the run.
        cpu 386
        org 100h

BANKS   equ 64
start:  mov al, [82h]
        mov [chip], al
        cmp al, 'V'
        je .vesa
        mov ax, 002Eh
        cmp byte [chip], 'P'
        jne .tseng
        mov ax, 005Fh
.tseng: cmp byte [chip], 'G'
        jne .set
        mov ax, 0013h
        mov word [nbanks], 1
        mov word [fullbanks], 0
        mov word [lastbytes], 64000
.set:   int 10h
        jmp marks
.vesa:  mov ax, 4F01h
        mov cx, 101h
        push ds
        pop es
        mov di, modebuf
        int 10h
        mov [infoax], ax
        mov ax, [modebuf + 4]
        mov [gran], ax
        mov ax, 4F02h
        mov bx, 101h
        int 10h
        mov [setax], ax

; Byte 0 of each bank <- the bank number, from the last bank down, so that
; a bank that reaches another's memory shows the lower number; then each
; read back, with the AX the VESA BIOS's window call left.
marks:  mov ax, 0A000h
        mov es, ax
        mov bp, [nbanks]
.mark:  dec bp
        mov ax, bp
        call select
        mov ax, bp
        mov [es:0], al
        test bp, bp
        jnz .mark
.read:  mov ax, bp
        call select
        cmp byte [chip], 'V'
        je .ax
        xor ax, ax
.ax:    mov bx, bp
        shl bx, 1
        mov [windowax + bx], ax
        mov al, [es:0]
        mov [readback + bp], al
        inc bp
        cmp bp, [nbanks]
        jb .read

; DAC entry i <- (i / 64 * 16, i AND 3Fh, i AND 3Eh): told apart even by a
; screenshot that keeps 5 bits of red and blue.
        xor bx, bx
.dac:   mov dh, bl
        shr dh, 2
        and dh, 30h
        mov ch, bl
        and ch, 3Fh
        mov cl, bl
        and cl, 3Eh
        mov ax, 1010h
        push bx
        int 10h
        pop bx
        inc bx
        cmp bx, 256
        jb .dac

; The pattern, bank by bank.
        mov ax, 0A000h
        mov es, ax
        xor bp, bp
.bank:  mov ax, bp
        call select
        mov ax, bp
        mov ah, 37
        mul ah
        mov dl, al
        xor cx, cx
        cmp bp, [fullbanks]
        jb .fill
        mov cx, [lastbytes]
.fill:  xor di, di
.pixel: mov ax, di
        add al, ah
        add al, dl
        stosb
        loop .pixel
        inc bp
        cmp bp, [fullbanks]
        jbe .bank

        mov dx, logname
        mov cx, endlog - header
        mov si, header
        call writefile
        mov dx, drawnname
        xor cx, cx
        call writefile
        xor ax, ax
        int 16h
        mov ax, 0003h
        int 10h
        mov ax, 4C00h
        int 21h

; Creates the file named at DX with the CX bytes at SI.
writefile:
        push cx
        mov ah, 3Ch
        xor cx, cx
        int 21h
        pop cx
        jc .fail
        mov bx, ax
        mov ah, 40h
        mov dx, si
        int 21h
        jc .fail
        mov ah, 3Eh
        int 21h
        ret
.fail:  mov ax, 4C01h
        int 21h

; Maps bank AX into the window, as VERIX's bank switch for the chip does;
; for VESA, AX is then what the BIOS returned.
select: cmp byte [chip], 'V'
        jne .regs
        push bx
        mov dx, ax
        mov ax, 4F05h
        xor bx, bx
        int 10h
        pop bx
        ret
.regs:  cli
        cmp byte [chip], '4'
        jne .et3
        and al, 0Fh
        mov ah, 11h
        mul ah
        mov dx, 3CDh
        out dx, al
        jmp .done
.et3:   cmp byte [chip], '3'
        jne .pvga
        and al, 07h
        mov ah, al
        shl ah, 3
        or al, ah
        or al, 40h
        mov dx, 3CDh
        out dx, al
        jmp .done
.pvga:  cmp byte [chip], 'P'
        jne .done
        shl al, 4
        mov ah, al
        mov al, 09h
        push ax
        mov dx, 3CEh
        mov ax, 050Fh
        out dx, ax
        pop ax
        out dx, ax
.done:  sti
        ret

chip      db 0
fullbanks dw 4
lastbytes dw 640 * 480 - 4 * 65536
logname   db 'BANKS.LOG', 0
drawnname db 'DRAWN', 0
header    db 'VXBK'
infoax    dw 0
setax     dw 0
gran      dw 0
nbanks    dw BANKS
readback  times BANKS db 0
windowax  times BANKS dw 0
endlog:
modebuf   times 256 db 0
