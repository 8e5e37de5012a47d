#include "common.hlsli"
sampler2D Tex0;
float4 main(float2 uv : TEXCOORD0) : COLOR {
    return Gamma(tex2D(Tex0, uv));
}
